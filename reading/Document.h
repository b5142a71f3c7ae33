// What was recognised or opened, as the reader moves through it: pages, blocks (the
// paragraphs, each knowing its page) and each block's sentences. A document can grow page
// by page while recognition goes on; blocks are only ever appended. Running heads and page
// numbers stay in it as blocks, marked: the reader and the block list pass over them, the
// reading view and the text export keep them.
#pragma once

#include "block_forms.h"
#include "block_kind.h"
#include "running_heads.h"
#include "sentence_splitter.h"

#include <QString>
#include <QStringList>
#include <QVector>

struct DocumentBlock {
    QString text;                     // as it is read
    int page = 1;                     // 1-based
    QVector<SentenceSpan> sentences;  // never empty
    bool runningHead = false;         // a running head or page number (see FindRunningHeads)
    int heading = 0;                  // 0: text; 1 to 3: a heading of that level, as the page shows it
    BlockKind kind = BlockKind::Text;
    QString source;                   // the text as the page gave it (see block_kind.h)
    // A table's part on this page: its cells (the header row first, repeated on a later page),
    // the row of the whole table each sentence reads (-1: none), and where the part stands in
    // its table: the row number its first row after the header has, and the table's first block.
    TableCells cells;
    QVector<int> sentenceRows;
    int rowOffset = 0;
    int tableStart = -1;
};

class Document {
public:
    Document() = default;

    // Identity: the hash of a file's bytes, or a scan's own id.
    const QString& id() const { return id_; }

    // Empties the document and gives it a new identity.
    void reset(const QString& id);

    // Appends a block of the given page; an empty text is left out. The page never goes
    // below the page of the block before it. `heading`: its level as a heading, 0 for text.
    void addBlock(const QString& text, int page, int heading = 0);
    // Marks the running heads and page numbers among the blocks; called again as the
    // document grows, it judges all of them anew.
    void findRunningHeads();
    // The number of pages the source has, text or not (a document's page count).
    void setPageCount(int pages) { declaredPages_ = pages; }
    // The pages are sections of a file without printed pages (an office file, a text): they are
    // named "Abschnitt", and nothing on them is a running head.
    void setSections(bool sections) { sections_ = sections; }
    bool sections() const { return sections_; }
    // "Seite", or "Abschnitt" for sections.
    QString pageNoun() const;

    // A document read while it is recognised: every page (1 to `pages`) is pending until it is
    // added with addPage, in whatever order recognition ends them.
    void setPendingPages(int pages);
    // Inserts a recognised page's blocks among the others in page order, and the page is no
    // longer pending. Returns the index of its first block; the blocks from there on moved
    // by the number added (`added`). `headings[i]` is the heading level of texts[i] (0 where
    // missing).
    // `kinds[i]` the BlockKind of texts[i] (text where missing). A table that begins a page with
    // the header of the table that ends the page before goes on from there: one table, read on
    // (see changedBefore).
    int addPage(int page, const QStringList& texts, int& added, const QVector<int>& headings = {},
                const QVector<int>& kinds = {});
    // Whether the last addPage also changed blocks before the ones it added or after them (a table
    // joined across a page break is read anew).
    bool changedOthers() const { return changedOthers_; }
    bool isPending(int page) const;
    int pendingCount() const;
    // The pending page nearest to `from` in the direction of `to`, strictly between the two
    // (from exclusive, to exclusive); 0 when none.
    int pendingBetween(int from, int to) const;

    bool isEmpty() const { return blocks_.isEmpty(); }
    int blockCount() const { return static_cast<int>(blocks_.size()); }
    const DocumentBlock& block(int index) const { return blocks_.at(index); }
    int sentenceCount(int block) const { return static_cast<int>(blocks_.at(block).sentences.size()); }
    // The source's pages, at least up to the page of the last block.
    int pageCount() const;

    // The blocks read as text, running heads passed over: the first at `from` or after it
    // (blockCount() when there is none), the last before `before` (-1 when there is none).
    int nextTextBlock(int from) const;
    int previousTextBlock(int before) const;
    // The first text block on the page or a later one; -1 when there is none.
    int firstBlockFrom(int page) const;
    // The text blocks on the given page, and where a block stands among them (0-based).
    int blocksOnPage(int page) const;
    int indexOnPage(int block) const;
    // The sentence of the block that holds the character at `offset` of its text.
    int sentenceAt(int block, qsizetype offset) const;

    // Every block's text and page, running heads included: what is shown and exported.
    QStringList texts() const;
    // Every block as printed: a table's rows with their cells parted by TAB, a letter's head as
    // its lines; the rest as texts() has it.
    QStringList printedTexts() const;
    // The headings, in order: the index of the next one after block `after` (-1: from the start),
    // of the one before block `before`; -1 when there is none.
    int nextHeading(int after) const;
    int previousHeading(int before) const;
    QVector<int> pages() const;
    // Every block's heading level, running heads 0: a line repeated on every page heads none.
    QVector<int> headings() const;
    // The block list of the block reader: the text blocks, running heads left out; entry i is
    // the document's block textBlocks()[i].
    QVector<int> textBlocks() const;

    // The identity of a file: SHA-256 of its bytes in hex, "sha256:..."; empty when the file
    // cannot be read.
    static QString FileId(const QString& path);
    // A fresh identity for a scan.
    static QString NewScanId();

private:
    bool joinTables(int from, int count);

    QString id_;
    bool changedOthers_ = false;
    QVector<DocumentBlock> blocks_;
    int declaredPages_ = 0;
    bool sections_ = false;
    QVector<bool> pending_;  // by page - 1
    // What each page offers as running heads, and its block count then (by page - 1).
    QVector<QVector<HeadCandidate>> headCandidates_;
    QVector<int> headCounts_;
};
