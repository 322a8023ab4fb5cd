// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogues hold every text of the sources as they stand: the English one translates
// each text, the Russian one each text written in Latin letters. The sources are read afresh
// with lupdate, so that a text added without its translation fails here.
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>
#include <map>

namespace {

// Parses Qt translation files into maps keyed by context, source and disambiguation, and compares
// the committed English and Russian catalogues with a freshly extracted one. The setup slot runs
// lupdate into a temporary file and keeps the result for the later slots, which use only its keys
// and plural flags, since a new extraction holds no translations. Each check gathers its offending
// texts in a list and expects that list to be empty.
struct Entry {
    bool finished = false;
    bool numerus = false;
};

// context, source and disambiguation of one text.
using Key = std::tuple<QString, QString, QString>;
using Catalogue = std::map<Key, Entry>;

// Leaves out the disambiguation, so two texts that differ only there are reported alike.
QString describe(const Key& key) {
    return std::get<0>(key) + QStringLiteral(": ") + std::get<1>(key);
}

Catalogue read(const QString& path) {
    Catalogue catalogue;
    QFile file(path);
    // An unreadable file gives an empty catalogue, so the English check then lists every source
    // text as missing.
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("cannot open %s", qPrintable(path));
        return catalogue;
    }
    QXmlStreamReader xml(&file);
    QString context;
    Key key;
    Entry entry;
    QStringList forms;
    QString translation;
    bool inTranslation = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == QLatin1String("name")) {
                context = xml.readElementText();
            } else if (name == QLatin1String("message")) {
                // The context comes from the last name element read and holds for all messages up
                // to the next one. The disambiguation stays empty unless a comment element
                // follows.
                key = {context, QString(), QString()};
                entry = Entry{};
                entry.numerus =
                    xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes");
                forms.clear();
                translation.clear();
            } else if (name == QLatin1String("source")) {
                std::get<1>(key) = xml.readElementText();
            } else if (name == QLatin1String("comment")) {
                std::get<2>(key) = xml.readElementText();
            } else if (name == QLatin1String("translation")) {
                const auto type = xml.attributes().value(QLatin1String("type"));
                // A finished translation carries no type attribute; any value, such as
                // "unfinished" or "vanished", counts as not finished.
                entry.finished = type.isEmpty();
                inTranslation = true;
                // A plural message must not be read whole here, or its numerusform children would
                // be consumed before the loop sees them.
                if (!entry.numerus)
                    translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (name == QLatin1String("numerusform") && inTranslation) {
                forms << xml.readElementText();
            }
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("translation")) inTranslation = false;
            if (xml.name() == QLatin1String("message")) {
                // The type alone is not enough: the text must be there too. Plural forms "file"
                // and "" leave the entry unfinished, because one of them is empty.
                if (entry.numerus)
                    entry.finished =
                        entry.finished && !forms.isEmpty() && !forms.contains(QString());
                else
                    entry.finished = entry.finished && !translation.isEmpty();
                // readElementText() already consumed the closing translation tag of a message
                // without plurals, so the flag is still set here.
                inTranslation = false;
                catalogue[key] = entry;
            }
        }
    }
    // A parse error also ends the loop; the messages completed before it are still returned.
    if (xml.hasError()) qWarning("%s: %s", qPrintable(path), qPrintable(xml.errorString()));
    return catalogue;
}

QString translations() { return QStringLiteral(TOLVEK_SOURCE_DIR "/data/translations/"); }

// One Cyrillic letter is enough to refuse a text: "JPEG" passes, "Файл JPG" does not, and neither
// does "100 %", which has no letters.
bool inLatinLetters(const QString& text) {
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    return !text.contains(cyrillic) && text.contains(latin);
}

}  // namespace

class TranslationsTest : public QObject {
    Q_OBJECT

    Catalogue sources_;

  private slots:
    // A failed check here keeps Qt Test from running the other slots, so they never compare
    // against an empty extraction.
    void initTestCase() {
        const QTemporaryDir work;
        const QString ts = work.filePath(QStringLiteral("sources.ts"));
        QProcess lupdate;
        lupdate.start(
            QStringLiteral(TOLVEK_LUPDATE),
            {QStringLiteral("-silent"), QStringLiteral("-locations"), QStringLiteral("none"),
             QStringLiteral("-source-language"), QStringLiteral("ru_RU"),
             QStringLiteral(TOLVEK_SOURCE_DIR "/src"), QStringLiteral("-ts"), ts});
        // Waits at most two minutes; a program that could not be started fails here as well.
        QVERIFY(lupdate.waitForFinished(120000));
        QVERIFY2(lupdate.exitCode() == 0, lupdate.readAllStandardError().constData());
        sources_ = read(ts);
        // A check that finds nothing proves nothing.
        QVERIFY(sources_.size() > 100);
    }

    void everyTextHasItsEnglish() {
        const Catalogue english = read(translations() + QStringLiteral("tolvek_jpg_en.ts"));
        QStringList missing;
        for (const auto& [key, entry] : sources_) {
            const auto found = english.find(key);
            // The plural flag must agree as well: a text that the sources use with a count needs
            // plural forms, not a single translation.
            if (found == english.end() || !found->second.finished ||
                found->second.numerus != entry.numerus)
                missing << describe(key);
        }
        QCOMPARE(missing, QStringList());
    }

    // The source language is Russian: a text written in Latin letters needs its Russian.
    void everyLatinTextHasItsRussian() {
        const Catalogue russian = read(translations() + QStringLiteral("tolvek_jpg_ru.ts"));
        QStringList missing;
        for (const auto& [key, entry] : sources_) {
            if (!inLatinLetters(std::get<1>(key))) continue;
            const auto found = russian.find(key);
            if (found == russian.end() || !found->second.finished) missing << describe(key);
        }
        QCOMPARE(missing, QStringList());
    }

    // What the catalogues translate, they translate as the sources still have it.
    void noTranslationOfAVanishedText() {
        QStringList stale;
        const Catalogue english = read(translations() + QStringLiteral("tolvek_jpg_en.ts"));
        // A reworded source text has a new key, so its old entry turns up here and the new wording
        // in the English check. Entries marked vanished are caught too, as read() keeps them
        // whatever their type.
        for (const auto& [key, entry] : english)
            if (!sources_.count(key)) stale << describe(key);
        QCOMPARE(stale, QStringList());
    }
};

QTEST_GUILESS_MAIN(TranslationsTest)
#include "test_translations.moc"
