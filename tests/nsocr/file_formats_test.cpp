// Files without printed pages through the C ABI: one German text with three levels of headings,
// a list and a table, written by pandoc as EPUB, DOCX, ODT, RTF and HTML and kept as UTF-8 and
// ISO-8859-1 text, read with its text, its headings and its table; damaged and hostile files
// answered as damaged, with the next file opening after each.
#include "nsocr_test_util.h"
#include "page_renderer.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

using namespace nsocrtest;

namespace {

const QString kData = QStringLiteral(PAGEVOX_TEST_DATA "/files/");

struct Block {
    int heading = 0;
    int kind = NSOCR_BLOCK_TEXT;
    QString text;
};

const QString kTable = QStringLiteral("Leistung\tPreis\r\nJahresausweis\t15 Euro\r\nFernleihe\t2 Euro\r\n"
                                      "Verlorener Ausweis\t5 Euro");

// The text as pandoc's source gives it, block by block.
const std::vector<Block> kExpected = {
    {1, 0, QStringLiteral("Die Stadtbücherei")},
    {0, 0, QStringLiteral("Die Stadtbücherei öffnet am Montag um neun Uhr. Wer einen Ausweis hat, darf bis zu "
                          "zwanzig Bücher ausleihen.")},
    {2, 0, QStringLiteral("Ausleihe und Rückgabe")},
    {0, 0, QStringLiteral("Bücher werden für vier Wochen verliehen. Die Frist lässt sich zweimal verlängern, wenn "
                          "niemand das Buch vorgemerkt hat.")},
    {0, 0, QStringLiteral("• Hörbücher auf CD")},
    {0, 0, QStringLiteral("• Zeitschriften des laufenden Jahres")},
    {0, 0, QStringLiteral("• Großdruckbücher für ältere Leser")},
    {3, 0, QStringLiteral("Gebühren")},
    {0, NSOCR_BLOCK_TABLE, kTable},
    {0, 0, QStringLiteral("Für Kinder und Jugendliche ist der Ausweis kostenlos.")},
    {2, 0, QStringLiteral("Öffnungszeiten")},
    {0, 0, QStringLiteral("Dienstag bis Freitag von zehn bis achtzehn Uhr, samstags von zehn bis vierzehn Uhr. "
                          "Größere Änderungen kündigt die Bücherei rechtzeitig an.")},
};

QString blkText(int blk)
{
    const int n = Blk_GetText(blk, nullptr, 0, 0);
    if (n <= 0 || isError(n))
        return {};
    std::u16string buf(static_cast<std::size_t>(n) + 1, u'\0');
    Blk_GetText(blk, buf.data(), n + 1, 0);
    return QString::fromStdU16String(buf.substr(0, buf.find(u'\0')));
}

std::vector<Block> readBlocks(int img)
{
    std::vector<Block> out;
    if (Img_OCR(img, 0, 255, NSOCR_OCR_RUN_SYNC) != 0)
        return out;
    const int n = Img_GetBlockCnt(img);
    for (int i = 0; i < n; ++i) {
        int blk = 0;
        if (Img_GetBlock(img, i, &blk) == 0)
            out.push_back({Blk_GetHeading(blk), Blk_GetKind(blk), blkText(blk)});
    }
    return out;
}

QString joined(const std::vector<Block>& blocks)
{
    QStringList parts;
    for (const Block& b : blocks)
        parts << QString(b.text).replace('\t', ' ').replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    return parts.join(' ').simplified();
}

std::vector<std::pair<int, QString>> headings(const std::vector<Block>& blocks)
{
    std::vector<std::pair<int, QString>> out;
    for (const Block& b : blocks)
        if (b.heading > 0)
            out.emplace_back(b.heading, b.text);
    return out;
}

int open(int img, const QString& path) { return Img_OpenDocument(img, path.toUtf8().constData()); }

// Opened, with at least one page (an error result is a large positive number too).
bool opens(int img, const QString& path)
{
    const int rc = open(img, path);
    return rc > 0 && !isError(rc);
}

// Runs a short Python program with the arguments (for zip files built at test time).
bool python(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), program} + args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Copies the zip `from` to `to` with the entry `name` holding `content` instead (added where
// the archive lacks it); `zeros` > 0 makes that entry as many MiB of zero bytes.
bool rezip(const QString& from, const QString& to, const QString& name, const QByteArray& content, int zeros = 0)
{
    const QString program = QStringLiteral(R"(
import sys, zipfile
src, dst, name, content, zeros = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4].encode(), int(sys.argv[5])
with zipfile.ZipFile(src) as a, zipfile.ZipFile(dst, 'w') as b:
    names = a.namelist()
    for n in names + ([name] if name not in names else []):
        kind = zipfile.ZIP_STORED if n == 'mimetype' else zipfile.ZIP_DEFLATED
        if n != name:
            b.writestr(a.getinfo(n), a.read(n), compress_type=kind)
        elif zeros:
            with b.open(zipfile.ZipInfo(n), 'w', force_zip64=True) as w:
                block = bytes(1 << 20)
                for _ in range(zeros):
                    w.write(block)
        else:
            b.writestr(n, content, compress_type=kind)
)");
    return python(program, {from, to, name, QString::fromUtf8(content), QString::number(zeros)});
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class FileFormats : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(s.rc, 0);
        dir = testenv::makeDir(QStringLiteral("file-formats"));
    }
    Session s;
    QString dir;
};

}  // namespace

// Each format's file gives the text within 0.5 % of its characters, the headings in order with
// their levels, the list items with their bullets and the table as a table block; a web page
// its title.
TEST_F(FileFormats, EachFormatGivesTheTextItsHeadingsAndItsTable)
{
    std::vector<std::pair<int, QString>> expectedHeadings = headings(kExpected);
    for (const char* name : {"lesetext.epub", "lesetext.docx", "lesetext.odt", "lesetext.rtf", "lesetext.html",
                             "lesetext.txt", "lesetext-latin1.txt"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(opens(s.img, kData + name));
        EXPECT_EQ(Img_HasPrintedPages(s.img), 0);
        const std::vector<Block> blocks = readBlocks(s.img);
        const double cer = pagerender::charErrorRate(joined(kExpected), joined(blocks));
        std::printf("%s: character error rate %.2f %%\n", name, 100 * cer);
        EXPECT_LE(cer, 0.005) << joined(blocks).toStdString();
        EXPECT_EQ(headings(blocks), expectedHeadings);
        int tables = 0;
        for (const Block& b : blocks)
            if (b.kind == NSOCR_BLOCK_TABLE) {
                ++tables;
                EXPECT_EQ(b.text, kTable);
            }
        EXPECT_EQ(tables, 1);
    }
    // The title a file names is told as a PDF's is.
    ASSERT_TRUE(opens(s.img, kData + "lesetext.html"));
    char16_t title[64] = {};
    ASSERT_GT(Img_GetDocumentInfo(s.img, NSOCR_INFO_TITLE, title, 64), 0);
    EXPECT_EQ(QString::fromStdU16String(title), QStringLiteral("Die Stadtbücherei"));
}

// A file is read as what its bytes are, not as what its name says: a DOCX named .odt opens as
// the DOCX it is; bytes of no known kind named .epub are answered as damaged.
TEST_F(FileFormats, TheBytesDecideTheFormatNotTheName)
{
    const QString docx = dir + "/bericht.odt";
    ASSERT_TRUE(QFile::copy(kData + "lesetext.docx", docx));
    ASSERT_TRUE(opens(s.img, docx));
    EXPECT_EQ(headings(readBlocks(s.img)), headings(kExpected));
    const QString junk = dir + "/buch.epub";
    ASSERT_TRUE(writeFile(junk, QByteArray("\x01\x02\x03\x04garbage\x00\xff", 14).repeated(64)));
    EXPECT_EQ(open(s.img, junk), NSOCR_ERROR_LOAD_FAILED);
}

// Damaged and hostile files are answered as damaged (or as locked, for DRM), each within the
// worker's limits, and the next file opens after each.
TEST_F(FileFormats, DamagedAndHostileFilesAreRefusedAndTheNextOpens)
{
    const QByteArray passwdLine = readFile(QStringLiteral("/etc/passwd")).split('\n').value(0);
    const QByteArray entityBomb =
        "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
        "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
        "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">]>"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body><w:p><w:r>"
        "<w:t>&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;</w:t></w:r></w:p></w:body></w:document>";
    const QByteArray external =
        "<?xml version=\"1.0\"?><!DOCTYPE html [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>Vorher &x; nachher</p></body></html>";
    const QByteArray encryption =
        "<?xml version=\"1.0\"?><encryption xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\" "
        "xmlns:enc=\"http://www.w3.org/2001/04/xmlenc#\"><enc:EncryptedData><enc:EncryptionMethod "
        "Algorithm=\"http://www.w3.org/2001/04/xmlenc#aes128-cbc\"/><enc:CipherData><enc:CipherReference "
        "URI=\"EPUB/text/ch001.xhtml\"/></enc:CipherData></enc:EncryptedData></encryption>";

    struct Case {
        const char* name;
        std::function<bool(const QString&)> make;
        int result;
    };
    const auto truncated = [](const char* source) {
        return [source](const QString& path) {
            const QByteArray bytes = readFile(kData + source);
            return writeFile(path, bytes.left(bytes.size() / 2));
        };
    };
    const std::vector<Case> cases = {
        {"halbes.epub", truncated("lesetext.epub"), NSOCR_ERROR_LOAD_FAILED},
        {"halbes.docx", truncated("lesetext.docx"), NSOCR_ERROR_LOAD_FAILED},
        {"halbes.odt", truncated("lesetext.odt"), NSOCR_ERROR_LOAD_FAILED},
        {"halbes.rtf", truncated("lesetext.rtf"), NSOCR_ERROR_LOAD_FAILED},
        {"bombe.epub", [](const QString& p) { return rezip(kData + "lesetext.epub", p, "EPUB/text/ch001.xhtml", {}, 1024); },
         NSOCR_ERROR_LOAD_FAILED},
        {"lachen.docx", [&](const QString& p) { return rezip(kData + "lesetext.docx", p, "word/document.xml", entityBomb); },
         NSOCR_ERROR_LOAD_FAILED},
        {"passwd.epub", [&](const QString& p) { return rezip(kData + "lesetext.epub", p, "EPUB/text/ch001.xhtml", external); },
         NSOCR_ERROR_LOAD_FAILED},
        {"passwd.html", [&](const QString& p) { return writeFile(p, external); }, NSOCR_ERROR_LOAD_FAILED},
        {"gesperrt.epub",
         [&](const QString& p) { return rezip(kData + "lesetext.epub", p, "META-INF/encryption.xml", encryption); },
         NSOCR_ERROR_ENCRYPTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir + "/" + c.name;
        ASSERT_TRUE(c.make(path));
        const int rc = open(s.img, path);
        EXPECT_EQ(rc, c.result);
        if (!isError(rc) && !passwdLine.isEmpty()) {
            EXPECT_FALSE(joined(readBlocks(s.img)).contains(QString::fromUtf8(passwdLine)));
        }
        ASSERT_TRUE(opens(s.img, kData + "lesetext.odt"));
        EXPECT_EQ(headings(readBlocks(s.img)), headings(kExpected));
    }
}

// Pages of a file without printed pages: an EPUB's page list gives the book's pages (printed
// pages, each from its marker on), any other such file is cut into sections of at least 2000
// characters at a paragraph's end, no paragraph parted.
TEST_F(FileFormats, PagesAreTheBooksPageListOrSectionsAtParagraphEnds)
{
    const QByteArray nav =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\" "
        "xmlns:epub=\"http://www.idpf.org/2007/ops\"><body><nav epub:type=\"toc\"><ol><li><a "
        "href=\"text/ch001.xhtml\">Buch</a></li></ol></nav><nav epub:type=\"page-list\"><ol>"
        "<li><a href=\"text/ch001.xhtml#die-stadtbücherei\">1</a></li>"
        "<li><a href=\"text/ch001.xhtml#%C3%B6ffnungszeiten\">2</a></li></ol></nav></body></html>";
    const QString paged = dir + "/seiten.epub";
    ASSERT_TRUE(rezip(kData + "lesetext.epub", paged, "EPUB/nav.xhtml", nav));
    ASSERT_TRUE(opens(s.img, QStringLiteral(PAGEVOX_TEST_DATA "/l2kurz-inhalt.pdf")));
    EXPECT_EQ(Img_HasPrintedPages(s.img), 1) << "a PDF's pages are printed pages";
    ASSERT_EQ(open(s.img, paged), 2);
    EXPECT_EQ(Img_HasPrintedPages(s.img), 1);
    std::vector<Block> blocks = readBlocks(s.img);
    std::vector<int> pages;
    for (int i = 0; i < Img_GetBlockCnt(s.img); ++i) {
        int blk = 0;
        ASSERT_EQ(Img_GetBlock(s.img, i, &blk), 0);
        pages.push_back(Blk_GetPage(blk));
    }
    ASSERT_EQ(pages.size(), kExpected.size());
    EXPECT_EQ(pages.back(), 1);
    EXPECT_EQ(blocks.at(std::find(pages.begin(), pages.end(), 1) - pages.begin()).text, QStringLiteral("Öffnungszeiten"));

    // Forty paragraphs of about 300 characters: sections of 2000 characters or more.
    QStringList paragraphs;
    for (int i = 1; i <= 40; ++i)
        paragraphs << QStringLiteral("Absatz %1: ").arg(i) +
                          QStringLiteral("Die Bücherei verleiht Bücher, Hörbücher und Zeitschriften an alle Leser. ").repeated(4).trimmed();
    const QString text = dir + "/lang.txt";
    ASSERT_TRUE(writeFile(text, paragraphs.join(QStringLiteral("\n\n")).toUtf8()));
    const int sections = open(s.img, text);
    ASSERT_FALSE(isError(sections));
    EXPECT_GT(sections, 1);
    EXPECT_EQ(Img_HasPrintedPages(s.img), 0);
    blocks = readBlocks(s.img);
    ASSERT_EQ(blocks.size(), static_cast<std::size_t>(paragraphs.size()));
    std::vector<qsizetype> perSection(static_cast<std::size_t>(sections), 0);
    for (int i = 0; i < Img_GetBlockCnt(s.img); ++i) {
        int blk = 0;
        ASSERT_EQ(Img_GetBlock(s.img, i, &blk), 0);
        EXPECT_EQ(blocks[static_cast<std::size_t>(i)].text, paragraphs[i]);
        perSection.at(static_cast<std::size_t>(Blk_GetPage(blk))) += blocks[static_cast<std::size_t>(i)].text.size();
    }
    for (int i = 0; i + 1 < sections; ++i)
        EXPECT_GE(perSection[static_cast<std::size_t>(i)], 2000) << i;
}

// List numbers, bullets and letters beyond ASCII as small files of each text kind give them:
// an ordered list from its start, a nested bullet list, RTF's list text and code page, an HTML
// page in Windows-1252, a text in UTF-16 with its byte order mark.
TEST_F(FileFormats, ListNumbersAndLettersOfEachTextKindAreKept)
{
    const struct {
        const char* name;
        QByteArray bytes;
        QStringList expected;
    } cases[] = {
        {"liste.html", "<html><body><ol start=\"3\"><li>Drei</li><li>Vier<ul><li>Innen</li></ul></li></ol></body></html>",
         {"3. Drei", "4. Vier", "• Innen"}},
        {"liste.txt", "1. Eins\n2. Zwei\n- Punkt\n", {"1. Eins", "2. Zwei", "• Punkt"}},
        {"liste.rtf", "{\\rtf1\\ansi\\ansicpg1252 {\\pntext 1.\\tab}Eins\\par Gr\\'fc\\'dfe \\u8364?\\par}",
         {"1. Eins", "Grüße €"}},
        {"alt.html",
         "<!DOCTYPE html><html><head><meta charset=\"windows-1252\"></head><body><p>Gr\xfc\xdf""e \x80 5</p></body></html>",
         {"Grüße € 5"}},
        {"utf16.txt", QByteArray("\xff\xfe", 2) + QByteArray(reinterpret_cast<const char*>(u"Grüße\n"), 12), {"Grüße"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir + "/" + c.name;
        ASSERT_TRUE(writeFile(path, c.bytes));
        ASSERT_TRUE(opens(s.img, path));
        QStringList texts;
        for (const Block& b : readBlocks(s.img))
            texts << b.text;
        EXPECT_EQ(texts, c.expected);
    }
}

// A formula in a Word file (Office Math) is read as its characters in order, in its sentence.
TEST_F(FileFormats, AFormulaInAWordFileIsReadAsItsCharacters)
{
    const QByteArray document =
        "<?xml version=\"1.0\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
        "xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"><w:body><w:p><w:r><w:t xml:space=\"preserve\">"
        "Es gilt </w:t></w:r><m:oMath><m:r><m:rPr><m:sty m:val=\"p\"/></m:rPr><m:t>a=</m:t></m:r><m:f><m:num><m:r><m:t>b</m:t>"
        "</m:r></m:num><m:den><m:r><m:t>2</m:t></m:r></m:den></m:f></m:oMath><w:r><w:t>.</w:t></w:r></w:p></w:body></w:document>";
    const QString path = dir + "/formel.docx";
    ASSERT_TRUE(rezip(kData + "lesetext.docx", path, "word/document.xml", document));
    ASSERT_TRUE(opens(s.img, path));
    const std::vector<Block> blocks = readBlocks(s.img);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].text, QStringLiteral("Es gilt a= b 2 ."));
}
