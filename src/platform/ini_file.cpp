#include "platform/ini_file.h"

#include <QFile>
#include <QSaveFile>
#include <optional>
#include <vector>

#include "platform/errors.h"
#include "platform/int_conv.h"

namespace {

// One line of the file as stored, its terminator kept apart so that untouched lines are
// written back byte for byte.
struct Line {
    QByteArray text;
    QByteArray end;
};

std::vector<Line> SplitLines(const QByteArray& content) {
    std::vector<Line> lines;
    qsizetype start = 0;
    while (start < content.size()) {
        const qsizetype nl = content.indexOf('\n', start);
        if (nl < 0) {
            lines.push_back({content.mid(start), {}});
            break;
        }
        const bool crlf = nl > start && content.at(nl - 1) == '\r';
        const qsizetype textEnd = crlf ? nl - 1 : nl;
        lines.push_back({content.mid(start, textEnd - start), crlf ? "\r\n" : "\n"});
        start = nl + 1;
    }
    return lines;
}

// The section name of a "[name]" line.
std::optional<QString> SectionName(const QByteArray& line) {
    const QString text = QString::fromUtf8(line).trimmed();
    if (!text.startsWith(u'[')) return std::nullopt;
    const qsizetype close = text.indexOf(u']');
    if (close < 0) return std::nullopt;
    return text.mid(1, close - 1).trimmed();
}

struct KeyValue {
    QString key;
    QString value;
};

std::optional<KeyValue> ParseKey(const QByteArray& line) {
    const QString text = QString::fromUtf8(line);
    const qsizetype eq = text.indexOf(u'=');
    if (eq < 0) return std::nullopt;
    QString value = text.mid(eq + 1).trimmed();
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return KeyValue{text.left(eq).trimmed(), value};
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// Where a section lies in the file: its header line and the line after its last line.
struct SectionSpan {
    std::size_t header = 0;
    std::size_t end = 0;
};

std::optional<SectionSpan> FindSection(const std::vector<Line>& lines, const QString& section) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto name = SectionName(lines[i].text);
        if (!name || !SameName(*name, section)) continue;
        std::size_t end = i + 1;
        while (end < lines.size() && !SectionName(lines[end].text)) ++end;
        return SectionSpan{i, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> FindKey(const std::vector<Line>& lines, const SectionSpan& span,
                                   const QString& key) {
    for (std::size_t i = span.header + 1; i < span.end; ++i) {
        const auto kv = ParseKey(lines[i].text);
        if (kv && SameName(kv->key, key)) return i;
    }
    return std::nullopt;
}

}  // namespace

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& fallback) const {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) return fallback;
    const std::vector<Line> lines = SplitLines(file.readAll());
    const auto span = FindSection(lines, section);
    if (!span) return fallback;
    const auto at = FindKey(lines, *span, key);
    if (!at) return fallback;
    return ParseKey(lines[*at].text)->value;
}

int IniFile::readInteger(const QString& section, const QString& key, int fallback) const {
    return StrToIntDef(readString(section, key, QString()), fallback);
}

bool IniFile::readBool(const QString& section, const QString& key, bool fallback) const {
    return readInteger(section, key, fallback ? 1 : 0) != 0;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    const auto failure = [this] { return FileError(QString("Unable to write to %1").arg(path_)); };

    QByteArray content;
    {
        QFile file(path_);
        if (file.exists()) {
            // A file that exists but cannot be read must not be replaced by a fresh one.
            if (!file.open(QIODevice::ReadOnly)) throw failure();
            content = file.readAll();
        }
    }
    std::vector<Line> lines = SplitLines(content);
    const QByteArray eol = content.contains("\r\n") || !content.contains('\n') ? "\r\n" : "\n";

    // A line break inside the value would turn its remainder into lines of its own.
    QString oneLine = value;
    oneLine.replace(u'\r', u' ').replace(u'\n', u' ');
    const QByteArray keyLine = key.trimmed().toUtf8() + '=' + oneLine.toUtf8();

    const auto insertAt = [&](std::size_t at, QByteArray text) {
        if (at > 0 && lines[at - 1].end.isEmpty()) lines[at - 1].end = eol;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), Line{std::move(text), eol});
    };

    if (const auto span = FindSection(lines, section)) {
        if (const auto keyAt = FindKey(lines, *span, key)) {
            lines[*keyAt].text = keyLine;
        } else {
            // After the section's last line that says something, before the blank lines that
            // usually part it from the next section.
            std::size_t at = span->end;
            while (at > span->header + 1 && lines[at - 1].text.trimmed().isEmpty()) --at;
            insertAt(at, keyLine);
        }
    } else {
        insertAt(lines.size(), '[' + section.trimmed().toUtf8() + ']');
        insertAt(lines.size(), keyLine);
    }

    QByteArray out;
    for (const Line& line : lines) out += line.text + line.end;

    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit())
        throw failure();
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) {
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value) {
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
