// The human tables of the several-device commands.
#include "cli/results_table.h"

#include <QCoreApplication>

#include "app/translations.h"
#include "base/device_text.h"
#include "loader/loader_client.h"

namespace qrt::cli {

namespace {

std::string Tr(const char* text) {
    return QCoreApplication::translate("qrt::cli::Many", text).toStdString();
}

// The current version the device reported at start-up (`which` 0) or after the record (1), or
// "-" when it did not.
std::string CurrentVersion(const UnitResult& r, std::size_t which) {
    const std::vector<DeviceVersions>& seen = r.run.versions;
    if (seen.size() <= which) return "-";
    const DeviceVersions& v = which == 0 ? seen.front() : seen.back();
    return VersionText(v.currentMajor, v.currentMinor);
}

}  // namespace

std::string Padded(const std::string& text, std::size_t width) {
    std::size_t characters = 0;
    for (const char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return characters >= width ? text + " " : text + std::string(width - characters, ' ');
}

std::string ResultsTable(const std::vector<std::unique_ptr<UnitResult>>& results) {
    std::string table = Padded(Tr(QT_TRANSLATE_NOOP("qrt::cli::Many", "serial")), 16) +
                        Padded(Tr(QT_TRANSLATE_NOOP("qrt::cli::Many", "location")), 10) +
                        Padded(Tr(QT_TRANSLATE_NOOP("qrt::cli::Many", "before")), 8) +
                        Padded(Tr(QT_TRANSLATE_NOOP("qrt::cli::Many", "after")), 8) +
                        Padded(Tr(QT_TRANSLATE_NOOP("qrt::cli::Many", "result")), 22) +
                        Padded(Tr(QT_TRANSLATE_NOOP("qrt::cli::Many", "exit")), 6) +
                        Tr(QT_TRANSLATE_NOOP("qrt::cli::Many", "time")) + "\n";
    for (const std::unique_ptr<UnitResult>& r : results) {
        const bool ok = r->outcome.code == ExitCode::Success;
        const std::string result =
            ok ? Tr(QT_TRANSLATE_NOOP("qrt::cli::Many", "ok"))
               : (r->run.status.empty() ? StateName(r->run.facts.state) : Shown(r->run.status));
        table += Padded(DisplayText(r->serial), 16) + Padded(r->location, 10) +
                 Padded(CurrentVersion(*r, 0), 8) + Padded(CurrentVersion(*r, 1), 8) +
                 Padded(result, 22) + Padded(std::to_string(static_cast<int>(r->outcome.code)), 6) +
                 Shown(Duration(r->run.duration)) + "\n";
    }
    return table;
}

std::string StationLine(const UnitResult& r) {
    const std::string versions = CurrentVersion(r, 0) + " -> " + CurrentVersion(r, 1);
    return Padded(DisplayText(r.serial), 16) + Padded(r.location, 10) + Padded(versions, 14) +
           (r.outcome.code == ExitCode::Success
                ? Tr(QT_TRANSLATE_NOOP("qrt::cli::Many", "ok"))
                : Shown(Text("qrt::cli::Many",
                             QT_TRANSLATE_NOOP("qrt::cli::Many", "FAILED (exit %1)"),
                             {Text::Value(std::to_string(static_cast<int>(r.outcome.code)))}))) +
           "  " + Shown(Duration(r.run.duration)) + "\n";
}

}  // namespace qrt::cli
