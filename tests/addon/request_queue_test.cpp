// The addon's request queue against a REP peer on a thread of the test: requests reach the peer one
// at a time in the order they were made, synchronous ones among them, each reply goes to its own
// request on the queue's thread, and a stop answers the request under way at once and sends none of
// the rest (a stop of sending alone lets the request under way have its reply).
#include "addon/src/request_queue.h"

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "log_capture.h"
#include "rep_peer.h"
#include "support/tools.h"

namespace {

using namespace std::chrono_literals;
using Texts = std::vector<std::string>;

// Replies handed to completions, with the thread each came on, in the order they came.
class Completions {
public:
    RequestQueue::Completion collect(std::string name) {
        return [this, name = std::move(name)](std::string reply) {
            std::lock_guard lock(mutex_);
            entries_.push_back({name, std::move(reply), std::this_thread::get_id()});
            changed_.notify_all();
        };
    }
    struct Entry {
        std::string name;
        std::string reply;
        std::thread::id thread;
    };
    // The first `count` completions, or what came within `bound` (a failure of the test).
    std::vector<Entry> wait(std::size_t count, std::chrono::milliseconds bound = 20s) {
        std::unique_lock lock(mutex_);
        EXPECT_TRUE(changed_.wait_for(lock, bound, [&] { return entries_.size() >= count; }))
            << "only " << entries_.size() << " of " << count << " requests were answered within "
            << bound.count() << " ms";
        return entries_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Entry> entries_;
};

class RequestQueueTest : public ::testing::Test {
protected:
    paravon_test::TempDir dir_;
    std::string endpoint_ = "ipc://" + dir_.file("req.ipc");
    paravon_test::LogCapture log_;
};

const std::string kStoppedReply = std::string("{\"error\":\"") + IpcRequestSocket::kStoppedText + "\"}";

TEST_F(RequestQueueTest, RequestsReachTheServiceOneAtATimeInTheOrderTheyWereMade) {
    paravon_test::RepPeer peer(endpoint_, [](const std::string& request) {
        return std::optional<std::string>("re:" + request);
    });
    RequestQueue queue(std::make_unique<IpcRequestSocket>(endpoint_, 20000));
    Completions completions;
    Texts made;
    for (int i = 0; i < 10; ++i) {
        made.push_back("before-" + std::to_string(i));
        queue.Submit(made.back(), completions.collect(made.back()));
    }
    // A synchronous request takes its turn behind them and gets its own reply.
    made.push_back("waited");
    EXPECT_EQ(queue.Send("waited"), "re:waited");
    EXPECT_EQ(completions.wait(10).size(), 10u);
    for (int i = 0; i < 10; ++i) {
        made.push_back("after-" + std::to_string(i));
        queue.Submit(made.back(), completions.collect(made.back()));
    }
    const auto done = completions.wait(20);
    ASSERT_EQ(done.size(), 20u);
    EXPECT_EQ(peer.requests(), made);
    Texts order;
    for (const auto& entry : done) {
        order.push_back(entry.name);
        EXPECT_EQ(entry.reply, "re:" + entry.name);
        EXPECT_NE(entry.thread, std::this_thread::get_id()) << entry.name;
    }
    made.erase(made.begin() + 10);
    EXPECT_EQ(order, made);
}

TEST_F(RequestQueueTest, AStopAnswersTheRequestUnderWayAtOnceAndSendsNoneOfTheRest) {
    // The peer takes each request and never answers.
    paravon_test::RepPeer peer(endpoint_, [](const std::string&) { return std::optional<std::string>(); });
    auto queue = std::make_unique<RequestQueue>(std::make_unique<IpcRequestSocket>(endpoint_, 60000));
    Completions completions;
    for (const char* name : {"first", "second", "third"}) {
        queue->Submit(name, completions.collect(name));
    }
    ASSERT_TRUE(peer.waitForRequests(1, 20s));
    const auto stopped = std::chrono::steady_clock::now();
    queue->Stop();
    const auto done = completions.wait(3);
    // Far below the 60-second time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 10s);
    ASSERT_EQ(done.size(), 3u);
    EXPECT_EQ(done[0].reply, kStoppedReply);
    EXPECT_EQ(done[1].reply, RequestQueue::kNotSentReply);
    EXPECT_EQ(done[2].reply, RequestQueue::kNotSentReply);
    // A request made after the stop is not sent either, and still gets its answer.
    queue->Submit("late", completions.collect("late"));
    EXPECT_EQ(queue->Send("late too"), RequestQueue::kNotSentReply);
    queue.reset();
    const auto all = completions.wait(4);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[3].reply, RequestQueue::kNotSentReply);
    EXPECT_EQ(peer.requests(), Texts{"first"});
}

TEST_F(RequestQueueTest, AfterStopSendingTheRequestUnderWayStillGetsItsReplyAndNoneOfTheRestIsSent) {
    // The peer answers the first request only once the test says so.
    std::promise<void> answer;
    const std::shared_future<void> answered = answer.get_future().share();
    paravon_test::RepPeer peer(endpoint_, [answered](const std::string& request) {
        answered.wait_for(20s);
        return std::optional<std::string>("re:" + request);
    });
    RequestQueue queue(std::make_unique<IpcRequestSocket>(endpoint_, 60000));
    Completions completions;
    for (const char* name : {"first", "second", "third"}) {
        queue.Submit(name, completions.collect(name));
    }
    ASSERT_TRUE(peer.waitForRequests(1, 20s));
    queue.StopSending();
    answer.set_value();
    const auto done = completions.wait(3);
    ASSERT_EQ(done.size(), 3u);
    EXPECT_EQ(done[0].reply, "re:first");
    EXPECT_EQ(done[1].reply, RequestQueue::kNotSentReply);
    EXPECT_EQ(done[2].reply, RequestQueue::kNotSentReply);
    // Nor is a request made afterwards, synchronous or not.
    EXPECT_EQ(queue.Send("late"), RequestQueue::kNotSentReply);
    queue.Submit("late too", completions.collect("late too"));
    const auto all = completions.wait(4);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[3].reply, RequestQueue::kNotSentReply);
    EXPECT_EQ(peer.requests(), Texts{"first"});
}

TEST_F(RequestQueueTest, AStopEndsASynchronousRequestAsWellWhetherItWasQueuedOrNot) {
    paravon_test::RepPeer peer(endpoint_, [](const std::string&) { return std::optional<std::string>(); });
    struct Case {
        const char* name;
        // Requests queued before the synchronous one.
        int before;
    };
    for (const Case c : {Case{"on an idle queue", 0}, Case{"behind a queued request", 1}}) {
        SCOPED_TRACE(c.name);
        const std::size_t seen = peer.requests().size();
        RequestQueue queue(std::make_unique<IpcRequestSocket>(endpoint_, 60000));
        Completions completions;
        for (int i = 0; i < c.before; ++i) {
            queue.Submit("queued", completions.collect("queued"));
        }
        std::string reply;
        std::thread caller([&] { reply = queue.Send("waited"); });
        ASSERT_TRUE(peer.waitForRequests(seen + 1, 20s));
        queue.Stop();
        caller.join();
        // The first request took the service's attention; the synchronous one was sent only when
        // nothing was before it.
        EXPECT_EQ(reply, c.before == 0 ? kStoppedReply : RequestQueue::kNotSentReply);
        EXPECT_EQ(peer.requests().back(), c.before == 0 ? "waited" : "queued");
    }
}

TEST_F(RequestQueueTest, DestroyingTheQueueAnswersWhatIsLeftWithoutWaitingForTheService) {
    // Nothing listens: the first request would wait out its time-out.
    auto queue = std::make_unique<RequestQueue>(std::make_unique<IpcRequestSocket>(endpoint_, 60000));
    Completions completions;
    for (const char* name : {"first", "second"}) {
        queue->Submit(name, completions.collect(name));
    }
    const auto started = std::chrono::steady_clock::now();
    queue.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    const auto done = completions.wait(2, 0ms);
    ASSERT_EQ(done.size(), 2u);
    // Whether the first had gone out when the queue went: sent, it is stopped; else not sent.
    EXPECT_TRUE(done[0].reply == kStoppedReply || done[0].reply == RequestQueue::kNotSentReply) << done[0].reply;
    EXPECT_EQ(done[1].reply, RequestQueue::kNotSentReply);
}

// With no service, every request waits its own time-out in its turn, counted from when it is sent:
// the third of three queued requests is answered after three time-outs, and a synchronous one behind
// them after four.
TEST_F(RequestQueueTest, WithNoServiceEachQueuedRequestWaitsItsOwnTimeOut) {
    constexpr auto kTimeOut = 300ms;
    RequestQueue queue(std::make_unique<IpcRequestSocket>(endpoint_, static_cast<int32_t>(kTimeOut.count())));
    const std::string timedOut = "{\"error\":\"Connection timed out\"}";
    std::mutex mutex;
    std::vector<std::pair<std::string, std::chrono::steady_clock::duration>> answered;
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) {
        queue.Submit("queued", [&](std::string reply) {
            std::lock_guard lock(mutex);
            answered.emplace_back(std::move(reply), std::chrono::steady_clock::now() - started);
        });
    }
    EXPECT_EQ(queue.Send("waited"), timedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 4 * kTimeOut);
    std::lock_guard lock(mutex);
    ASSERT_EQ(answered.size(), 3u);
    for (std::size_t i = 0; i < answered.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(answered[i].first, timedOut);
        EXPECT_GE(answered[i].second, static_cast<int>(i + 1) * kTimeOut);
    }
}

}  // namespace
