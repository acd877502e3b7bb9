/*
 * Stateless helpers that build the chat view's Russian texts and limit the recording level;
 * results depend only on the arguments.
 */
#include "chat_view_rules.h"

#include <QQmlEngine>
#include <algorithm>
#include <cmath>

namespace zz::ui {

ChatViewRules* ChatViewRules::create(QQmlEngine*, QJSEngine*) { return new ChatViewRules; }

QString ChatViewRules::badgeText(int count) {
  return count > 0 ? QStringLiteral("Новые: ") + QString::number(count) : QStringLiteral("К последним");
}

QString ChatViewRules::jumpLabel(int count) {
  return count > 0 ? QStringLiteral("Новых сообщений: ") + QString::number(count) + QStringLiteral(". К последним")
                   : QStringLiteral("К последним сообщениям");
}

double ChatViewRules::levelShare(double level) {
  // std::clamp would hand NaN back, since its comparisons are all false for it.
  if (std::isnan(level)) return 0.03;
  return std::clamp(level, 0.03, 1.0);
}

QString ChatViewRules::pinnedTitle(int count) {
  return count > 1 ? QStringLiteral("Закреплённые сообщения · ") + QString::number(count)
                   : QStringLiteral("Закреплённое сообщение");
}

QString ChatViewRules::rowLabel(const QString& kind, bool outgoing, const QString& sender, const QString& time,
                                const QString& kind_word, const QString& poll_question, const QString& text) {
  QString out;
  if (kind == QLatin1String("system")) {
    out = text;
  } else {
    // An incoming row from "Аня" at "12:30" with kind word "Фото", no poll and text "Море" reads
    // "Аня, 12:30: Фото. Море".
    out = outgoing ? QStringLiteral("Вы") : sender;
    out += QStringLiteral(", ") + time + QStringLiteral(": ");
    if (!kind_word.isEmpty()) out += kind_word + QStringLiteral(". ");
    // The separator is added only when a text follows the question.
    if (!poll_question.isEmpty()) out += poll_question + (text.isEmpty() ? QString() : QStringLiteral(". "));
    out += text;
  }
  // Zero-width spaces are removed from the finished string, so those in the sender or the question
  // go too.
  return out.remove(QChar(0x200B));
}

}  // namespace zz::ui
