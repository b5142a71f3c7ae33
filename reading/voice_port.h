// The voice as a reading session sees it: it takes a text as a stream and says how far it is.
// The program implements it over its speech engine; tests over whatever they like.
#pragma once

#include <QString>

class VoicePort {
public:
    virtual ~VoicePort() = default;
    // Queues the text; the stream's number, 0 or less once the voice is shut down. May throw
    // std::exception for a voice failure.
    virtual int speak(const QString& text) = 0;
    // Streams queued behind the one being heard.
    virtual int streamsAhead() const = 0;
};
