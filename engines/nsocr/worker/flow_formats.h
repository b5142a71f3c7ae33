// The readers of files without printed pages. Each hands what it reads to a FlowBuilder and
// answers 0, NSOCR_ERROR_LOAD_FAILED (damaged, or not of its format) or NSOCR_ERROR_ENCRYPTED.
#pragma once

#include "flow_document.h"
#include "zip_input.h"

#include <string_view>

namespace nsocr::worker {

enum class FlowKind { None, Epub, Docx, Odt, Rtf, Html, Text };

// The kind the bytes show: a zip by its mimetype entry or content types, RTF by "{\rtf", HTML
// by a doctype or an <html> element near the start, text where nothing in them is binary;
// None for anything else (a PDF, a picture, something unknown).
FlowKind DetectFlowKind(const std::uint8_t* data, std::size_t size);
// Reads the file as that kind into a document.
int OpenFlowDocument(FlowKind kind, const std::uint8_t* data, std::size_t size, std::unique_ptr<Document>& doc);

int ReadEpub(Parts& zip, FlowBuilder& out);
int ReadDocx(Parts& zip, FlowBuilder& out);
int ReadOdt(Parts& zip, FlowBuilder& out);
int ReadHtml(std::string_view bytes, FlowBuilder& out);
int ReadPlainText(std::string_view bytes, FlowBuilder& out);
int ReadRtf(std::string_view bytes, FlowBuilder& out);

// Text of unknown encoding as UTF-8: a byte order mark's UTF-8 or UTF-16, valid UTF-8, else
// the single-byte code page libuchardet finds (ISO-8859-1, ISO-8859-15 or Windows-1252; any
// other guess is read as Windows-1252). `declared` (from an HTML page, say) wins where given.
std::string TextToUtf8(std::string_view bytes, std::string_view declared = {});

}  // namespace nsocr::worker
