#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/common/replace_steps.h"
#include "platform/os_error_text.h"

namespace bryl::platform {

namespace fs = std::filesystem;

namespace {

class FdSink : public FileSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  Status write(std::string_view bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return AppError::io(os_error_text(errno));
      }
      done += static_cast<std::size_t>(n);
    }
    return ok_status();
  }

 private:
  int fd_;
};

ReplaceFailure failure(ReplaceStep step, int err) {
  return ReplaceFailure{step, AppError::io(os_error_text(err))};
}

}  // namespace

std::optional<ReplaceFailure> replace_file_whole(const fs::path& target,
                                                 const std::function<Status(FileSink&)>& produce) {
  const fs::path temp = replace_temp_path(target);
  // Keep the mode of the file being replaced, so a settings file readable by its owner only
  // stays so.
  mode_t mode = 0644;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return failure(ReplaceStep::CreateTemp, errno);
  FdSink sink(fd);
  std::optional<ReplaceFailure> failed = produce_into(sink, produce);
  if (!failed && ::fsync(fd) != 0) failed = failure(ReplaceStep::Flush, errno);
  if (::close(fd) != 0 && !failed) failed = failure(ReplaceStep::Flush, errno);
  if (failed) {
    ::unlink(temp.c_str());
    return failed;
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return failure(ReplaceStep::Rename, err);
  }
  // The rename itself reaches the disk with the folder's entry; a folder that cannot be synced
  // (some network file systems) still holds either the old or the new file.
  int dir = ::open(temp.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return std::nullopt;
}

}  // namespace bryl::platform
