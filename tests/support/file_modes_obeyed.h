#pragma once

// Lets a file's mode bits hold for root too, on the calling thread while the object lives:
// the tests run as root here, and root reads a file of mode 000 as any other. It lowers the
// two capabilities that pass over the mode bits (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) from
// the thread's effective set and raises them again at the end; for an ordinary user it
// changes nothing. Capabilities are per thread: what runs on another thread still has them.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zz::test {

class FileModesObeyed {
 public:
  FileModesObeyed() {
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct lowered[_LINUX_CAPABILITY_U32S_3] = {saved_[0], saved_[1]};
    lowered[0].effective &= ~((1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH));
    lowered_ = ::syscall(SYS_capset, &header_, lowered) == 0;
  }
  ~FileModesObeyed() {
    if (lowered_) ::syscall(SYS_capset, &header_, saved_);
  }
  FileModesObeyed(const FileModesObeyed&) = delete;
  FileModesObeyed& operator=(const FileModesObeyed&) = delete;

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[_LINUX_CAPABILITY_U32S_3]{};
  bool lowered_ = false;
};

}  // namespace zz::test
