#include "ui/mnemonics.h"

namespace kestravo {

namespace {

QString Escaped(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return out;
}

// The text with the character at `at` marked.
QString MarkedAt(const QString& text, qsizetype at) {
    return Escaped(text.left(at)) + QLatin1Char('&') + Escaped(text.mid(at));
}

}  // namespace

QString WithMnemonic(std::string_view text, char key) {
    const QString plain = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const qsizetype at = plain.indexOf(QLatin1Char(key), 0, Qt::CaseInsensitive);
    Q_ASSERT_X(at >= 0, "WithMnemonic", "the key is a letter of the caption");
    return at < 0 ? Escaped(plain) : MarkedAt(plain, at);
}

QString WithFreeMnemonic(const QString& text, qsizetype from, QString& taken) {
    const auto free = [&](qsizetype i) {
        const QChar c = text[i];
        return c.isLetterOrNumber() && c.unicode() < 0x80 && !taken.contains(c, Qt::CaseInsensitive);
    };
    for (qsizetype step = 0; step < text.size(); ++step) {
        const qsizetype i = (from + step) % text.size();
        if (!free(i)) continue;
        taken += text[i].toLower();
        return MarkedAt(text, i);
    }
    return Escaped(text);
}

QString WithoutMnemonic(const QString& caption) {
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size()) ++i;
        out += caption[i];
    }
    return out;
}

}  // namespace kestravo
