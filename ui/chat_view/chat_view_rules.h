#pragma once

// The chat view's small rules that are numbers or texts rather than layout: the pill's badge
// and label, the recording level's share of its track, the pinned bar's title and a message
// row's spoken label.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace zz::ui {

class ChatViewRules : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(ChatViewRules)
  QML_SINGLETON

 public:
  static ChatViewRules* create(QQmlEngine*, QJSEngine*);

  // "Новые: N" while N > 0, otherwise "К последним" (negative counts too).
  Q_INVOKABLE static QString badgeText(int count);
  // The pill's spoken label: "Новых сообщений: N. К последним" while N > 0, else
  // "К последним сообщениям".
  Q_INVOKABLE static QString jumpLabel(int count);
  // The level fill's share of the track: the level kept within 0.03 and 1 (not a number
  // counts as no level at all).
  Q_INVOKABLE static double levelShare(double level);
  // The pinned bar's title for a number of pins.
  Q_INVOKABLE static QString pinnedTitle(int count);
  // What a screen reader says for a message row: the text alone for a service line, else
  // who, when and what ("Вы" for own messages, the kind word and a poll's question before a
  // text). The invisible break opportunities a long word is given for its layout are left
  // out: a reader would spell them out inside an address.
  Q_INVOKABLE static QString rowLabel(const QString& kind, bool outgoing, const QString& sender, const QString& time,
                                      const QString& kind_word, const QString& poll_question, const QString& text);
};

}  // namespace zz::ui
