#include "flow_formats.h"
#include "nsocr.h"
#include "utf8_text.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace nsocr::worker {
namespace {

// Groups nested deeper than this are a hostile file's, not a writer's.
constexpr std::size_t kMaxGroups = 500;

// Destinations whose text is not the document's: tables of fonts, colours and styles, pictures,
// objects, headers and footers, notes, field instructions and the writer's bookkeeping.
const std::set<std::string>& skippedDestinations()
{
    static const std::set<std::string> names = {
        "fonttbl", "colortbl", "stylesheet", "pict", "object", "header", "headerl", "headerr", "headerf", "footer",
        "footerl", "footerr", "footerf", "footnote", "fldinst", "listtable", "listoverridetable", "rsidtbl",
        "generator", "xmlnsdecl", "themedata", "colorschememapping", "latentstyles", "datastore", "filetbl",
        "revtbl", "userprops", "docvar", "nonshppict", "bkmkstart", "bkmkend", "annotation", "atnid", "atnauthor",
        "private", "info", "mmathPr", "wgrffmtfilter", "pgdsctbl", "operator", "comment", "keywords", "subject",
        "doccomm", "company", "category", "manager", "hlinkbase", "xe", "tc", "template", "fchars", "lchars",
        "pn", "pnseclvl", "blipuid", "shpinst", "sp", "sn", "sv", "ftnsep", "ftnsepc", "aftnsep", "aftnsepc",
    };
    return names;
}

struct State {
    bool skip = false;      // inside a destination left out
    int uc = 1;             // characters after \uN that stand in for it
    bool inTable = false;   // \intbl
    int outline = -1;       // \outlinelevelN of the paragraph
    int capture = 0;        // 1: title, 2: author (in \info)
    bool bottomBorder = false;
};

class RtfReader {
public:
    RtfReader(std::string_view text, FlowBuilder& out) : s_(text), out_(out) {}

    int read()
    {
        std::vector<State> stack;
        State state;
        bool started = false;
        std::size_t pending = 0;  // characters still to drop after a \uN
        while (pos_ < s_.size()) {
            const char c = s_[pos_++];
            if (c == '{') {
                if (stack.size() >= kMaxGroups)
                    return NSOCR_ERROR_LOAD_FAILED;
                stack.push_back(state);
                started = true;
                if (pos_ + 1 < s_.size() && s_[pos_] == '\\' && s_[pos_ + 1] == '*')
                    state.skip = true, pos_ += 2;  // an optional destination this reader does not know
                continue;
            }
            if (c == '}') {
                if (stack.empty())
                    return NSOCR_ERROR_LOAD_FAILED;
                // A paragraph's properties end with its group: a heading's level does not
                // reach the paragraphs after it.
                state = stack.back();
                stack.pop_back();
                if (stack.empty())
                    break;  // the document's end
                continue;
            }
            if (!started)
                return NSOCR_ERROR_LOAD_FAILED;
            if (c == '\\') {
                control(state, pending);
                continue;
            }
            if (c == '\r' || c == '\n')
                continue;
            if (pending > 0) {
                --pending;
                continue;
            }
            if (!state.skip)
                put(state, FromCodePage(static_cast<std::uint8_t>(c), codePage_));
        }
        if (!stack.empty())
            return NSOCR_ERROR_LOAD_FAILED;  // cut off before its end
        endParagraph(state);
        endTable();
        return out_.full() ? NSOCR_ERROR_LOAD_FAILED : 0;
    }

private:
    void put(const State& state, char32_t c)
    {
        if (state.capture == 1)
            AppendUtf8(title_, c);
        else if (state.capture == 2)
            AppendUtf8(author_, c);
        else
            AppendUtf8(text_, c);
    }

    void control(State& state, std::size_t& pending)
    {
        if (pos_ >= s_.size())
            return;
        const char c = s_[pos_];
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++pos_;
            symbol(state, c, pending);
            return;
        }
        std::string word;
        while (pos_ < s_.size() && std::isalpha(static_cast<unsigned char>(s_[pos_])) && word.size() < 32)
            word += s_[pos_++];
        bool hasParam = false;
        long param = 0;
        const std::size_t numStart = pos_;
        if (pos_ < s_.size() && s_[pos_] == '-')
            ++pos_;
        while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_])) && pos_ - numStart < 10) {
            param = param * 10 + (s_[pos_++] - '0');
            hasParam = true;
        }
        if (hasParam && s_[numStart] == '-')
            param = -param;
        if (!hasParam)
            pos_ = numStart;
        if (pos_ < s_.size() && s_[pos_] == ' ')
            ++pos_;
        controlWord(state, word, hasParam, param, pending);
    }

    void symbol(State& state, char c, std::size_t& pending)
    {
        if (c == '\'') {
            if (pos_ + 1 < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[pos_])) &&
                std::isxdigit(static_cast<unsigned char>(s_[pos_ + 1]))) {
                const auto byte = static_cast<std::uint8_t>(std::strtol(std::string(s_.substr(pos_, 2)).c_str(), nullptr, 16));
                pos_ += 2;
                if (pending > 0)
                    --pending;
                else if (!state.skip)
                    put(state, FromCodePage(byte, codePage_));
            }
            return;
        }
        if (state.skip)
            return;
        switch (c) {
        case '\\': case '{': case '}': put(state, static_cast<unsigned char>(c)); break;
        case '~': put(state, 0xA0); break;
        case '_': put(state, '-'); break;
        case '\r': case '\n': endParagraph(state); break;  // "\" before a line end: a paragraph
        default: break;  // \- (optional hyphen), \* handled at the group's start
        }
    }

    void controlWord(State& state, const std::string& word, bool hasParam, long param, std::size_t& pending)
    {
        if (skippedDestinations().count(word)) {
            if (word == "info")
                state.capture = 0;
            state.skip = word != "info";
            return;
        }
        if (word == "title" || word == "author") {
            state.capture = word == "title" ? 1 : 2;
            return;
        }
        if (word == "ansicpg" && hasParam)
            codePage_ = param == 28605 ? CodePage::Latin9 : param == 28591 ? CodePage::Latin1 : CodePage::Windows1252;
        else if (word == "uc" && hasParam)
            state.uc = static_cast<int>(std::clamp(param, 0L, 10L));
        else if (word == "u" && hasParam) {
            if (!state.skip)
                put(state, static_cast<char32_t>(param < 0 ? param + 65536 : param));
            pending = static_cast<std::size_t>(state.uc);
        } else if (word == "pard") {
            state.inTable = false;
            state.outline = -1;
        } else if (word == "intbl") {
            state.inTable = true;
        } else if (word == "outlinelevel" && hasParam) {
            state.outline = static_cast<int>(param);
        } else if (word == "trowd") {
            rowBorders_.clear();
            cellBorder_ = false;
            headerRow_ = false;
        } else if (word == "trhdr") {
            headerRow_ = true;
        } else if (word == "clbrdrb") {
            cellBorder_ = true;
        } else if (word == "cellx") {
            rowBorders_.push_back(cellBorder_);
            cellBorder_ = false;
        } else if (state.skip) {
            return;
        } else if (word == "par" || word == "sect" || word == "page") {
            endParagraph(state);
        } else if (word == "line") {
            text_ += kLineBreak;
        } else if (word == "tab") {
            text_ += ' ';
        } else if (word == "cell") {
            cell_ += text_ + " ";
            text_.clear();
            row_.push_back(std::move(cell_));
            cell_.clear();
        } else if (word == "row") {
            endRow();
        } else if (word == "bullet") {
            put(state, 0x2022);
        } else if (word == "emdash") {
            put(state, 0x2014);
        } else if (word == "endash") {
            put(state, 0x2013);
        } else if (word == "lquote") {
            put(state, 0x2018);
        } else if (word == "rquote") {
            put(state, 0x2019);
        } else if (word == "ldblquote") {
            put(state, 0x201C);
        } else if (word == "rdblquote") {
            put(state, 0x201D);
        }
    }

    void endRow()
    {
        if (!text_.empty())
            cell_ += text_;
        text_.clear();
        if (!cell_.empty())
            row_.push_back(std::move(cell_));
        cell_.clear();
        const bool ruled = !rowBorders_.empty() && std::all_of(rowBorders_.begin(), rowBorders_.end(), [](bool b) { return b; });
        if (rows_.empty())
            firstRuled_ = ruled || headerRow_;
        else if (rows_.size() == 1)
            secondRuled_ = ruled && !headerRow_;
        rows_.push_back(std::move(row_));
        row_.clear();
    }

    void endTable()
    {
        if (rows_.empty())
            return;
        // A header row: marked as one, or ruled off below while the row after it is not.
        out_.table(std::move(rows_), firstRuled_ && !secondRuled_);
        rows_.clear();
    }

    void endParagraph(const State& state)
    {
        if (state.inTable) {
            cell_ += text_ + " ";  // a paragraph within a cell
            text_.clear();
            return;
        }
        endTable();
        if (state.outline >= 0 && state.outline < 9)
            out_.heading(state.outline + 1, text_);
        else
            out_.paragraph(text_);
        text_.clear();
        if (!title_.empty() || !author_.empty()) {
            out_.setTitle(FoldSpace(title_));
            out_.setAuthor(FoldSpace(author_));
        }
    }

    std::string_view s_;
    std::size_t pos_ = 0;
    FlowBuilder& out_;
    CodePage codePage_ = CodePage::Windows1252;
    std::string text_, cell_, title_, author_;
    std::vector<std::string> row_;
    std::vector<std::vector<std::string>> rows_;
    std::vector<bool> rowBorders_;
    bool cellBorder_ = false, headerRow_ = false, firstRuled_ = false, secondRuled_ = false;
};

}  // namespace

int ReadRtf(std::string_view bytes, FlowBuilder& out)
{
    if (bytes.size() > 4 * kMaxFlowText)
        return NSOCR_ERROR_LOAD_FAILED;
    while (!bytes.empty() && (bytes.front() == ' ' || bytes.front() == '\t' || bytes.front() == '\r' || bytes.front() == '\n'))
        bytes.remove_prefix(1);
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    return RtfReader(bytes, out).read();
}

}  // namespace nsocr::worker
