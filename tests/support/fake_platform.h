#pragma once
// Fakes of the small platform seams: microphone permission and the URL opener.
//
// Threads: main (test) thread, except FakeMicrophonePermission::answer, which may be called from
// any thread (the real completion may come on any thread).

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "microphone_permission.h"
#include "url_opener.h"

namespace ruvelo::testing {

class FakeMicrophonePermission final : public MicrophonePermission {
 public:
  MicrophoneAuthorization answerStatus = MicrophoneAuthorization::authorized;

  MicrophoneAuthorization status() override { return answerStatus; }
  void request(std::function<void(bool)> completion) override {
    std::lock_guard lock(mutex_);
    ++requests_;
    pending_ = std::move(completion);
  }
  // Gives the user's answer to the waiting request; false when none waits.
  bool answer(bool granted) {
    std::function<void(bool)> completion;
    {
      std::lock_guard lock(mutex_);
      completion = std::move(pending_);
      pending_ = nullptr;
    }
    if (!completion) return false;
    completion(granted);
    return true;
  }
  int requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  mutable std::mutex mutex_;
  std::function<void(bool)> pending_;
  int requests_ = 0;
};

class RecordingUrlOpener final : public UrlOpener {
 public:
  void open(std::string_view url) override { opened.emplace_back(url); }
  std::vector<std::string> opened;
};

}  // namespace ruvelo::testing
