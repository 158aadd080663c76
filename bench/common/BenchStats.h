#pragma once
// What every benchmark reports: the rounds' values with their median, min
// and max; and the peak resident memory of this process.

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <vector>

namespace bench {

struct Stats {
    std::vector<double> v;
    void add(double x) { v.push_back(x); }
    // The middle value; for an even count, the mean of the two middle ones.
    double median() const
    {
        auto s = v;
        std::sort(s.begin(), s.end());
        return s.empty() ? 0 : (s[(s.size() - 1) / 2] + s[s.size() / 2]) / 2;
    }
    double min() const { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
    double max() const { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }
};

// VmHWM of this process in kB, -1 when it cannot be read.
inline long vmHwmKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace bench
