// The streams a speech output has spoken since its queue was last dropped, and the way back
// into them (Ctrl+B): shared by the built-in voice's queue and the speech server's output.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <memory>

namespace speech {

template <class Stream>
class StreamHistory {
public:
    // The most streams kept: going back reaches no further.
    static constexpr std::size_t kLimit = 64;

    // A stream spoken to its end, or skipped past.
    void add(std::shared_ptr<Stream> stream)
    {
        streams_.push_back(std::move(stream));
        if (streams_.size() > kLimit)
            streams_.pop_front();
    }
    void clear() { streams_.clear(); }
    bool empty() const { return streams_.empty(); }
    const std::shared_ptr<Stream>& last() const { return streams_.back(); }
    std::shared_ptr<Stream> takeLast()
    {
        std::shared_ptr<Stream> stream = std::move(streams_.back());
        streams_.pop_back();
        return stream;
    }

    struct Place {
        std::shared_ptr<Stream> stream;  // null: there was nothing to go back to
        long sentence = 0;
    };

    // Goes `count` sentences back from sentence `current` of the queue's front stream (0: to
    // its start). Before a stream's first sentence the streams spoken before it are put in front
    // of the queue again, last first, each one passed over brought back to its start by
    // `toStart`; with nothing queued the last stream spoken is taken up, from its last sentence
    // for 0 and 1. `sentences` counts a stream's sentences.
    template <class Queue, class Sentences, class ToStart>
    Place back(Queue& queue, long current, int count, Sentences sentences, ToStart toStart)
    {
        Place place;
        if (!queue.empty()) {
            place = {queue.front(), current - count};
        } else if (!streams_.empty()) {
            queue.push_front(takeLast());
            place = {queue.front(), long(sentences(*queue.front())) - std::max(count, 1)};
        } else {
            return {};
        }
        while (place.sentence < 0 && !streams_.empty()) {
            toStart(place.stream);
            queue.push_front(takeLast());
            place.stream = queue.front();
            place.sentence += long(sentences(*place.stream));
        }
        place.sentence = std::max(place.sentence, 0L);
        return place;
    }

private:
    std::deque<std::shared_ptr<Stream>> streams_;  // oldest first
};

}  // namespace speech
