// The reading view follows the reading session: the whole text when it is replaced, each page
// where it arrives, the sentence and the word being heard.
#pragma once

class ReadingSession;
class ReadingView;

void FollowSession(ReadingView& view, const ReadingSession& session);
