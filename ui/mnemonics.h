#pragma once

// Mnemonics: the letter of a caption that Alt (in a menu, the letter alone)
// takes to its control, shown underlined. The caption's letters stay as
// they are; only the mark is added.

#include <QString>
#include <string_view>

namespace kestravo {

// `text` with the first `key` in it, in either case, marked as its
// mnemonic; an "&" of the text itself stays a plain "&".
QString WithMnemonic(std::string_view text, char key);

// `text` with its first letter or digit at or after `from` that `taken`
// does not hold marked, or else the first before `from`, and that key
// added to `taken`; unmarked when every one is taken. For lists whose
// captions are made from data.
QString WithFreeMnemonic(const QString& text, qsizetype from, QString& taken);

// The caption as it reads, without the mark.
QString WithoutMnemonic(const QString& caption);

}  // namespace kestravo
