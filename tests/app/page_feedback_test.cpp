// The sentences about the recognised pages, from what the engine reported for each page.
#include "nsocr.h"
#include "page_feedback.h"

#include <gtest/gtest.h>

namespace {

const QString kUpsideDown = "Die Seite lag auf dem Kopf und wurde gedreht.";
const QString kSideways = "Die Seite lag quer und wurde gedreht.";
const QString kNoText =
    "Auf der Seite wurde kein Text gefunden. Bitte legen Sie die Seite mit der Schrift nach unten auf das Glas.";
const QString kEdge = "Der Text reicht bis an den Rand des Scans, vielleicht liegt die Seite verschoben.";

struct FeedbackRow {
    const char* name;
    QList<PageReport> pages;
    QStringList said;
};

TEST(PageFeedback, SaysWhatAppliesToThePagesInOrder)
{
    const FeedbackRow rows[] = {
        {"no pages reported", {}, {}},
        {"upright page", {{0, 0}}, {}},
        {"upside down", {{180, 0}}, {kUpsideDown}},
        {"turned a quarter right", {{90, 0}}, {kSideways}},
        {"turned a quarter left", {{270, 0}}, {kSideways}},
        {"two pages turned differently", {{90, 0}, {180, 0}}, {kUpsideDown, kSideways}},
        {"no text", {{0, NSOCR_PAGE_NO_TEXT}}, {kNoText}},
        {"no text on every page", {{0, NSOCR_PAGE_NO_TEXT}, {0, NSOCR_PAGE_NO_TEXT}}, {kNoText}},
        {"one page of two without text", {{0, NSOCR_PAGE_NO_TEXT}, {0, 0}}, {}},
        {"text at the left edge", {{0, NSOCR_PAGE_TEXT_AT_LEFT}}, {kEdge}},
        {"text at the top edge", {{0, NSOCR_PAGE_TEXT_AT_TOP}}, {kEdge}},
        {"text at the right edge", {{0, NSOCR_PAGE_TEXT_AT_RIGHT}}, {kEdge}},
        {"text at the bottom edge", {{0, NSOCR_PAGE_TEXT_AT_BOTTOM}}, {kEdge}},
        {"turned and at an edge", {{180, NSOCR_PAGE_TEXT_AT_BOTTOM | NSOCR_PAGE_TEXT_AT_RIGHT}},
         {kUpsideDown, kEdge}},
    };
    for (const FeedbackRow& row : rows)
        EXPECT_EQ(PageFeedback(row.pages), row.said) << row.name;
}

}  // namespace
