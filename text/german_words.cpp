#include "german_words.h"

#include <QFile>

#include <hunspell/hunspell.hxx>

#include <cstdio>

namespace {

constexpr const char* kAff = "/usr/share/hunspell/de_DE.aff";
constexpr const char* kDic = "/usr/share/hunspell/de_DE.dic";

}  // namespace

GermanWords& GermanWords::shared()
{
    // Never destroyed (as every table here): the speech thread may still use it while the
    // program's statics are torn down at exit.
    static GermanWords& words = *new GermanWords(QString::fromLatin1(kAff), QString::fromLatin1(kDic));
    return words;
}

GermanWords::GermanWords(const QString& affFile, const QString& dicFile)
{
    // Hunspell opens whatever it is given and stays silent about missing files.
    if (!QFile::exists(affFile) || !QFile::exists(dicFile)) {
        std::fprintf(stderr, "pagevox: dictionary not found (%s); its words count as unknown\n", qPrintable(dicFile));
        return;
    }
    speller_ = std::make_unique<Hunspell>(QFile::encodeName(affFile).constData(),
                                          QFile::encodeName(dicFile).constData());
}

GermanWords::~GermanWords() = default;

bool GermanWords::isWord(const QString& word) const
{
    if (!speller_ || word.isEmpty())
        return false;
    const std::string utf8 = word.toStdString();  // the dictionary is UTF-8 (SET UTF-8)
    std::lock_guard lock(mutex_);
    return speller_->spell(utf8);
}
