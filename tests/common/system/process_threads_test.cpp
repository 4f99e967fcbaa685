// Thread counts from /proc against ps and the task folder, and OpenCV's pool shrunk to one
// thread within the wait limit. Each check that needs a fresh process runs in a forked child.
#include "common/system/opencv_threads/process_threads.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <opencv2/core.hpp>

#include "support/tools.h"

namespace {

TEST(ProcessThreads, CountAndIdsFollowTheSystem) {
    std::atomic<bool> stop{false};
    std::thread extra([&stop] {
        while (!stop.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const int count = ProcThreadCount();
    const auto ids = ProcThreads();
    const auto fromPs = paravon_test::runTool("ps -o nlwp= -p " + std::to_string(::getpid()));
    const auto fromLs = paravon_test::runTool("ls /proc/" + std::to_string(::getpid()) + "/task | wc -l");
    stop = true;
    extra.join();

    EXPECT_GE(count, 2);
    EXPECT_EQ(static_cast<std::size_t>(count), ids.size());
    EXPECT_NE(std::find(ids.begin(), ids.end(), static_cast<std::size_t>(::getpid())), ids.end());
    if (fromPs.ok) {
        EXPECT_EQ(std::stoi(fromPs.output), count);
    }
    ASSERT_TRUE(fromLs.ok);
    EXPECT_EQ(std::stoi(fromLs.output), count);
}

// Runs `body` in a forked child, which has only the forking thread; the child's exit status is
// the body's result.
int inChild(int (*body)()) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST(ProcessThreads, SingleThreadProcess) {
    EXPECT_EQ(inChild([] {
                  const auto ids = ProcThreads();
                  if (ProcThreadCount() != 1) {
                      return 1;
                  }
                  return ids.size() == 1 && ids[0] == static_cast<std::size_t>(::getpid()) ? 0 : 2;
              }),
              0);
}

// Starts OpenCV's pool with a parallel loop, then shrinks it: the process loses the pool's extra
// threads within the wait limit, and a second call finds one thread and returns at once.
TEST(ProcessThreads, DeinitShrinksTheOpenCvPool) {
    EXPECT_EQ(inChild([] {
                  cv::setNumThreads(4);
                  if (cv::getNumThreads() != 4) {
                      return 10;  // OpenCV built without a thread pool
                  }
                  const int baseline = ProcThreadCount();
                  cv::Mat m(512, 512, CV_32F, cv::Scalar(1));
                  cv::parallel_for_(cv::Range(0, 64), [&m](const cv::Range& r) {
                      for (int i = r.start; i < r.end; ++i) {
                          m.row(i) *= 2;
                      }
                  });
                  // The pool's workers: none in a process held to one processor (taskset,
                  // containers), where the threading library starts no workers.
                  const int before = ProcThreadCount();
                  const int workers = std::min(before - baseline, 3);
                  if (workers < 0) {
                      return 11;
                  }
                  const auto start = std::chrono::steady_clock::now();
                  DeinitiOpenCV();
                  const auto took = std::chrono::steady_clock::now() - start;
                  // The wait is bounded at some 50 ms; a loaded machine may stretch it, not this far.
                  if (took > std::chrono::seconds(10)) {
                      return 12;
                  }
                  if (cv::getNumThreads() != 1) {
                      return 13;
                  }
                  if (ProcThreadCount() > before - workers && took < std::chrono::milliseconds(51)) {
                      return 14;  // returned early although the pool had not shrunk
                  }
                  DeinitiOpenCV();
                  return cv::getNumThreads() == 1 ? 0 : 15;
              }),
              0);
}

TEST(ProcessThreads, NothingHappensAfterTheExitHandlerRan) {
    EXPECT_EQ(inChild([] {
                  cv::setNumThreads(3);
                  PreventDeinit();
                  DeinitiOpenCV();
                  return cv::getNumThreads() == 3 ? 0 : 1;
              }),
              0);
}

}  // namespace
