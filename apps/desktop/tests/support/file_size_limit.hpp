#pragma once
// A disk that fills up midway, without a small file system: for the scope, this process may
// write no file beyond `bytes` (RLIMIT_FSIZE), so a longer write fails with EFBIG after its
// first bytes have landed. SIGXFSZ is ignored meanwhile, so the failure is an error value and
// not the end of the test.

#include <sys/resource.h>

#include <csignal>
#include <cstddef>

namespace harbex_test {

class FileSizeLimit {
  public:
    explicit FileSizeLimit(std::size_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = old_;
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit old_{};
    void (*old_handler_)(int) = SIG_DFL;
};

}  // namespace harbex_test
