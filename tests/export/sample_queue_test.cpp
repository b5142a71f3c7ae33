// The queue between the voice and the MP3 encoder: blocks come out whole and in order, the
// consumer drains what was queued before it sees the end, and a producer waiting on a full
// queue is released when the consumer stops.
#include "sample_queue.h"

#include <gtest/gtest.h>

#include <thread>

using audiobook::SampleQueue;

namespace {

std::vector<std::int16_t> samples(std::size_t n, std::int16_t first)
{
    std::vector<std::int16_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = std::int16_t(first + i);
    return v;
}

}  // namespace

TEST(SampleQueue, WhatWasQueuedIsTakenBeforeTheEnd)
{
    SampleQueue queue(300);
    const std::vector<std::vector<std::int16_t>> sent = {samples(250, 0), samples(1, 500)};
    for (const auto& block : sent)
        ASSERT_TRUE(queue.push(block));
    queue.finish();
    std::vector<std::int16_t> block;
    for (const auto& expected : sent) {
        ASSERT_TRUE(queue.pop(block));
        EXPECT_EQ(block, expected);
    }
    EXPECT_FALSE(queue.pop(block));

    SampleQueue small(100);
    EXPECT_TRUE(small.push(samples(250, 0))) << "a block larger than the queue goes into the empty queue";
}

// A consumer on its own thread, as the encoder: a full queue holds the producer back until
// it takes, and everything arrives whole and in order.
TEST(SampleQueue, BlocksComeOutInOrderWhileTheProducerWaitsForRoom)
{
    SampleQueue queue(100);
    std::vector<std::vector<std::int16_t>> sent;
    for (int i = 0; i < 200; ++i)
        sent.push_back(samples(std::size_t(1 + i * 7 % 90), std::int16_t(i * 100)));
    std::vector<std::vector<std::int16_t>> received;
    std::thread consumer([&] {
        std::vector<std::int16_t> block;
        while (queue.pop(block))
            received.push_back(block);
    });
    for (const auto& block : sent)
        EXPECT_TRUE(queue.push(block));
    queue.finish();
    consumer.join();
    EXPECT_EQ(received, sent);
}

TEST(SampleQueue, StoppingReleasesAWaitingProducerAndRefusesMore)
{
    SampleQueue queue(10);
    ASSERT_TRUE(queue.push(samples(10, 0)));  // full
    bool accepted = true;
    std::thread producer([&] { accepted = queue.push(samples(5, 0)); });  // waits for room
    queue.stop();
    producer.join();
    EXPECT_FALSE(accepted);
    EXPECT_FALSE(queue.push(samples(1, 0)));
    std::vector<std::int16_t> block;
    EXPECT_FALSE(queue.pop(block)) << "a stopped queue gives nothing";
}
