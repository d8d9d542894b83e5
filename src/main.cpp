// Process entry: the station takes no command-line arguments of its own.
#include "lib/run.h"
#include "shell/headless/headless_backend.h"

int main() {
  bryl::run([] { return std::make_unique<bryl::shell::HeadlessBackend>(); });
}
