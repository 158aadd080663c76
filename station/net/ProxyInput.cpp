#include "ProxyInput.h"

namespace {
constexpr int kMaxPortDigits = 5;
constexpr int kMaxPort = 65535;
} // namespace

bool IsProxyPort(const QString &text)
{
    if (text.isEmpty() || text.size() > kMaxPortDigits)
        return false;
    int value = 0;
    for (const QChar c : text) {
        // Only ASCII digits: other scripts' digits do not read back as a port.
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value >= 1 && value <= kMaxPort;
}

QString ProxyPortMessage(const QString &text)
{
    if (IsProxyPort(text))
        return {};
    if (text.isEmpty())
        return QStringLiteral("Не указан порт прокси-сервера. Введите в поле «Порт:» "
                              "целое число от 1 до 65535. Настройки не сохранены.");
    return QStringLiteral("Неверный порт прокси-сервера. В поле «Порт:» допускается только "
                          "целое число от 1 до 65535, записанное цифрами. Настройки не сохранены.");
}
