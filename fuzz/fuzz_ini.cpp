// The INI reader of the language files and the operator table, and the
// language catalogue's reading of one language file, on a file of the
// input's bytes. Every key a section lists is found again, in any letter
// case, with its value; keys are listed once; a language's translations are
// its "Translation" keys upper-cased, in file order, each with the value the
// reader gives.

#include "app/IniFileReader.h"
#include "app/Settings.h"
#include "fuzz/FuzzSupport.h"
#include "link/CodePage.h"

using namespace Qt::StringLiterals;

namespace {

void checkSection(const IniFileReader& ini, const QString& section) {
    const QString absent = u"\x01absent"_s;
    const QStringList keys = ini.ReadSection(section);
    if (!ini.SectionExists(section)) {
        FUZZ_CHECK(keys.isEmpty(), section);
        FUZZ_CHECK(ini.ReadString(section, u"Name"_s, absent) == absent, section);
        return;
    }
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QString& key = keys[i];
        FUZZ_CHECK(!key.isEmpty() && key == key.trimmed() && !key.contains(u'='), key);
        for (qsizetype j = 0; j < i; ++j)
            FUZZ_CHECK(keys[j].compare(key, Qt::CaseInsensitive) != 0, key);
        const QString value = ini.ReadString(section, key, absent);
        FUZZ_CHECK(value != absent, key);
        // Names differ in letter case only: the same entry (plain letters; the
        // case rules of other scripts are the platform's).
        const auto ascii = [](const QString& t) {
            return std::all_of(t.cbegin(), t.cend(), [](QChar c) { return c.unicode() < 0x80; });
        };
        if (ascii(section) && ascii(key))
            FUZZ_CHECK(ini.ReadString(section.toUpper(), key.toLower(), absent) == value, key);
        FUZZ_CHECK(!value.contains(u'\n'), value);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Fuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = Fuzz::scratchFile(u"ru.lng"_s);
    Fuzz::writeFile(path, Fuzz::input(data, size));

    const IniFileReader ini(path);
    QStringList sections{u"Language"_s, u"Translation"_s, u"NetworkOperators"_s};
    // And whatever section the file names first.
    const QString text = CodePage::fromBytes(Fuzz::input(data, size));
    if (const qsizetype open = text.indexOf(u'['); open >= 0) {
        const qsizetype close = text.indexOf(u']', open);
        if (close > open)
            sections.append(text.mid(open + 1, close - open - 1).trimmed());
    }
    for (const QString& section : std::as_const(sections))
        checkSection(ini, section);
    // A code looked up in the operator table as the information page does.
    for (const QString& code : ini.ReadSection(u"NetworkOperators"_s).mid(0, 3))
        FUZZ_CHECK(!ini.ReadString(u"NetworkOperators"_s, code, code).isNull(), code);

    const TLanguage language(path);
    FUZZ_CHECK(language.Name == ini.ReadString(u"Language"_s, u"Name"_s), language.Name);
    FUZZ_CHECK(language.ID == language.ID.toLower(), language.ID);
    const QStringList keys = ini.ReadSection(u"Translation"_s);
    FUZZ_CHECK(language.Translations().size() == keys.size(), path);
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const auto& [key, value] = language.Translations().at(i);
        FUZZ_CHECK(key == keys[i].toUpper(), key);
        FUZZ_CHECK(value == ini.ReadString(u"Translation"_s, keys[i]), key);
        FUZZ_CHECK(!language.Translation(keys[i]).isNull() || value.isNull(), key);
    }
    return 0;
}
