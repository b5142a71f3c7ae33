// German word check through hunspell and the de_DE dictionary (Debian's hunspell-de-de); the
// same check with another hunspell dictionary (en_US for the language guess).
#pragma once

#include <QString>

#include <memory>
#include <mutex>

class Hunspell;

class GermanWords {
public:
    // The dictionary in /usr/share/hunspell, loaded on first use and kept for the run.
    static GermanWords& shared();

    // Loads the dictionary from the given .aff and .dic files.
    GermanWords(const QString& affFile, const QString& dicFile);
    ~GermanWords();
    GermanWords(const GermanWords&) = delete;
    GermanWords& operator=(const GermanWords&) = delete;

    // Whether both files were found; without them every word is unknown.
    bool loaded() const { return speller_ != nullptr; }

    // True when the dictionary knows the word (its case and inflection as written).
    // Safe from any thread: hunspell itself is not, so calls are serialised.
    bool isWord(const QString& word) const;

private:
    std::unique_ptr<Hunspell> speller_;
    mutable std::mutex mutex_;
};
