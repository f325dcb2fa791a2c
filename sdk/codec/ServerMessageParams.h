#pragma once
// Parameters of command 210, a text from the server's administration:
//   [kind, byte] then texts by kind:
//   20: message, title
//   21: message, title, button text 1, 2, 3, button address 1, 2, 3
//   22: address
// Any other kind carries nothing the client reads.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

struct ServerMessageParams {
    static constexpr quint8 kPlain = 20;
    static constexpr quint8 kWithButtons = 21;
    static constexpr quint8 kAddress = 22;
    static constexpr int kButtons = 3;

    quint8 kind = 0;
    QString message;
    QString title;
    QString buttonText[kButtons];
    QString buttonUrl[kButtons];
    QString url;

    QByteArray build() const;
    // Throws platform::Error when a text of the kind is missing.
    static ServerMessageParams parse(const QByteArray& params);
};
