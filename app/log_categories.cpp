// The logging categories and their bridge from the link's and the loader's own log seam.
#include "app/log_categories.h"

#include <QString>

#include "base/device_text.h"

namespace qrt {

// Off below warnings until a verbosity or QT_LOGGING_RULES turns them on.
Q_LOGGING_CATEGORY(lcLink, "qrt.link", QtWarningMsg)
Q_LOGGING_CATEGORY(lcLoader, "qrt.loader", QtWarningMsg)

namespace {

class CategoryLog final : public LinkLog {
public:
    explicit CategoryLog(const QLoggingCategory& (*category)()) : m_category(category) {}

    bool Enabled(Level level) const override {
        const QLoggingCategory& category = m_category();
        return level == Level::Info ? category.isInfoEnabled() : category.isDebugEnabled();
    }

    void Write(Level level, const std::string& text) override {
        // A line may name a device by its serial number, which the device sent: anything in it
        // that is not a printable character is made visible, so no byte of it reaches the
        // terminal raw (the link's own words are plain text, which this leaves as it is).
        const QString line = QString::fromStdString(DisplayText(text));
        if (level == Level::Info) {
            qCInfo(m_category).noquote() << line;
        } else {
            qCDebug(m_category).noquote() << line;
        }
    }

private:
    const QLoggingCategory& (*m_category)();
};

}  // namespace

void SetVerbosity(int level) {
    QString rules;
    if (level >= 1) rules += "qrt.*.info=true\n";
    if (level >= 2) rules += "qrt.*.debug=true\n";
    QLoggingCategory::setFilterRules(rules);
}

LinkLog& LinkCategoryLog() {
    // Never destroyed: a link thread that did not end in time may still write a line.
    static auto* const log = new CategoryLog(&lcLink);
    return *log;
}

LinkLog& LoaderCategoryLog() {
    static auto* const log = new CategoryLog(&lcLoader);
    return *log;
}

}  // namespace qrt
