// bryl-set-delete-password: reads the new deletion password of the Database Query dialog as the
// first line of standard input and stores its salted hash in the Configuration folder beside the
// program (the folder of this tool, or of APPIMAGE when that names the program).
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "services/db/row_delete_password.h"
#include "services/settings/settings_folders.h"

int main(int argc, char**) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: bryl-set-delete-password < file-holding-the-password\n");
    return 2;
  }
  if (isatty(STDIN_FILENO)) std::fprintf(stderr, "New deletion password: ");
  std::string password;
  if (!std::getline(std::cin, password)) password.clear();
  if (!password.empty() && password.back() == '\r') password.pop_back();

  auto saved = bryl::save_row_delete_password(password);
  std::fill(password.begin(), password.end(), '\0');
  if (!saved.ok()) {
    std::fprintf(stderr, "bryl-set-delete-password: %s\n", saved.error().display().c_str());
    return 1;
  }
  auto folder = bryl::program_config_folder();
  const std::string where = folder.ok() ? (folder.value() / bryl::kRowDeletePasswordFile).string()
                                        : std::string(bryl::kRowDeletePasswordFile);
  std::fprintf(stderr, "Deletion password saved in %s\n", where.c_str());
  return 0;
}
