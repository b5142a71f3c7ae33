// The worker's document mode: opens the file it was given as a descriptor, tells the library
// what it holds (DocInfo), then answers each DocRequest with the page's text layer (DocText)
// or its rendering (a Page frame), until the library closes its end. Untrusted files are
// parsed only here, so a file that crashes its parser ends this process alone.
#pragma once

namespace nsocr::worker {

// Returns the process' exit status.
int serveDocument(int socketFd, int fileFd);

}  // namespace nsocr::worker
