#include "VeltroCyUsbController/DetectorRegistry.h"

#include "VeltroCyUsbController/CfgMissingDlg.h"
#include "VeltroCyUsbController/InstrumentConstants.h"
#include "VeltroCyUsbController/ParameterTable.h"
#include "common/Assert.h"
#include "common/DebugTrace.h"
#include "common/RegularFile.h"
#include "platform/registry/Registry.h"
#include "platform/registry/TRegistry.h"
#include "platform/ui/MessageService.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace veltro {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t MaxPath = 260;
constexpr const char* RecoveryFileName = "_sp_rcv.dat";

std::string applicationTitle() {
    return program_invocation_short_name;
}

template <typename T> bool parseWhole(const std::string& text, T& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Reads the values of one key of the block by its rows, listing the missing ones.
class BlockReader {
public:
    BlockReader(const char* path, std::span<const TParameterRow> rows,
                std::vector<std::string>& missing)
        : m_rows(rows), m_missing(missing) {
        m_open = m_key.open(HKEY_LOCAL_MACHINE, path) == ERROR_SUCCESS;
    }

    void read(const std::string& name, int32_t& field) {
        double value = field;
        if (readValue(name, value, true))
            field = int32_t(value);
        else
            listMissing(name, [&] { return std::to_string(field); });
    }
    void read(const std::string& name, double& field) {
        if (!readValue(name, field, false)) {
            char text[64];
            std::snprintf(text, sizeof text, "%lf", field);
            listMissing(name, [&] { return std::string(text); });
        }
    }
    // The text of a value; none when it does not exist or is not text.
    std::optional<std::string> text(const std::string& name) {
        std::string value;
        if (!m_open || reg::getString(m_key.get(), name, &value) != ERROR_SUCCESS)
            return std::nullopt;
        return value;
    }

private:
    const TParameterRow* rowOf(const std::string& name) const {
        for (const TParameterRow& row : m_rows)
            if (row.ValueName == name)
                return &row;
        return nullptr;
    }

    bool readValue(const std::string& name, double& field, bool integer) {
        const TParameterRow* row = rowOf(name);
        if (!row || !m_open)
            return false;
        if (row->Kind == ValueKind::Dword) {
            DWORD value = 0;
            if (reg::getDword(m_key.get(), name, &value) != ERROR_SUCCESS)
                return false;
            field = double(int32_t(value));
            return true;
        }
        const auto value = text(name);
        if (!value)
            return false;
        if (integer) {
            int32_t number = 0;
            if (!parseWhole(*value, number))
                return false;
            field = number;
            return true;
        }
        double number = 0;
        if (!parseWhole(*value, number))
            return false;
        field = number;
        return true;
    }

    template <typename F> void listMissing(const std::string& name, F valueText) {
        const TParameterRow* row = rowOf(name);
        if (!row) {
            m_missing.push_back("Missing Name " + name);
            return;
        }
        m_missing.push_back(row->DosName + ",      " + name + ",      " + valueText());
    }

    std::span<const TParameterRow> m_rows;
    std::vector<std::string>& m_missing;
    reg::Key m_key;
    bool m_open = false;
};

// The 128 signature factors from the file named by SignatureFilePath: numbers separated by white
// space, read as " %lf" reads them, the first for channel 127. The file loads only when it holds
// exactly 128 numbers, each finite and positive (a factor multiplies the channel's counts), and
// nothing after them; otherwise all factors are 1.0.
bool loadSignature(BlockReader& configuration, TInstrumentConstants& constants) {
    constexpr std::size_t SignatureFileLimit = 1 << 20;
    const auto path = configuration.text("SignatureFilePath");
    bool loaded = false;
    if (path && !path->empty()) {
        if (const auto text = common::RegularFileText(*path, SignatureFileLimit)) {
            const char* at = text->c_str();
            int read = 0;
            bool good = text->find('\0') == std::string::npos;
            while (good && read < SignatureChannels) {
                char* end = nullptr;
                errno = 0;
                const double value = std::strtod(at, &end);
                good = end != at && errno != ERANGE && std::isfinite(value) && value > 0;
                if (good)
                    constants.detector_signature[std::size_t(SignatureChannels - 1 - read++)] =
                        value;
                at = end;
            }
            while (good && *at != '\0' && std::isspace(static_cast<unsigned char>(*at)))
                ++at;
            loaded = good && read == SignatureChannels && *at == '\0';
        }
    }
    if (!loaded)
        constants.detector_signature.fill(1.0);
    return loaded;
}

// Makes the folder with the missing parents (mode 0700); true when it is a folder afterwards.
bool makeFolders(const fs::path& folder) {
    if (folder.empty())
        return false;
    fs::path partial;
    for (const fs::path& part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The user's private data folder, made when missing; it must be a folder of the user's own
// (not a link), and is kept to the user alone.
fs::path privateDataFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    fs::path base = data && *data   ? fs::path(data)
                    : home && *home ? fs::path(home) / ".local" / "share"
                                    : fs::temp_directory_path();
    const fs::path folder = base / "veltro";
    makeFolders(folder);
    struct stat info {};
    if (::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == ::geteuid() && (info.st_mode & 077) != 0)
        ::chmod(folder.c_str(), 0700);
    return folder;
}

} // namespace

TLocaleSwitch::TLocaleSwitch()
    : m_classic(::newlocale(LC_ALL_MASK, "C", nullptr)), m_previous(::uselocale(m_classic)) {}

TLocaleSwitch::~TLocaleSwitch() {
    ::uselocale(m_previous);
    ::freelocale(m_classic);
}

std::string DefaultRecoveryFilePath() {
    const std::string path = (privateDataFolder() / RecoveryFileName).string();
    MIRL_ASSERTE_TEXT(path.size() < MaxPath, "Path.Length()<MAXPATH");
    return path;
}

std::string DiagnosticsFolder() {
    return privateDataFolder().string();
}

bool RecoveryPathUsable(const std::string& text) {
    if (text.empty() || text.size() >= MaxPath + 2)
        return false;
    const fs::path path(text);
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0)
        return S_ISREG(info.st_mode); // an existing file, never a link or a folder
    if (!path.has_filename() || !path.has_parent_path() || !makeFolders(path.parent_path()))
        return false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(path.c_str());
    return true;
}

void InitializeFromRegistry(bool Silent) {
    const auto start = std::chrono::steady_clock::now();
    const TLocaleSwitch locale;
    TInstrumentConstants c = InstrumentConstants();
    std::vector<std::string> missing;

    BlockReader legacy(LegacyDriverKeyPath, LegacyDriverRows(), missing);
    legacy.read("SpotType", c.SpotType);
    legacy.read("SupplyType", c.SupplyType);
    legacy.read("SupplyRange", c.SupplyRange);
    legacy.read("MsResSettleTime", c.MsResSettleTime);

    std::vector<TParameterRow> rows(ConfigurationRows().begin(), ConfigurationRows().end());
    rows.insert(rows.end(), ConfigurationPathRows().begin(), ConfigurationPathRows().end());
    BlockReader configuration(ConfigurationBlockKeyPath, rows, missing);
    const auto readFive = [&](const char* name, std::array<double, ResolutionCount>& fields) {
        for (int n = 1; n <= ResolutionCount; ++n)
            configuration.read(name + std::to_string(n), fields[std::size_t(n - 1)]);
    };
    readFive("V1OffsetRes", c.V1OffsetRes);
    readFive("V1SlopeRes", c.V1SlopeRes);
    readFive("DetWidthRes", c.DetWidthRes);
    readFive("PassEvRes", c.PassEvRes);
    readFive("SensitivityExpRes", c.SensitivityExpRes);
    if (c.SupplyType != 0) {
        configuration.read("Cal_V0_300_8724", c.Cal_V0_300_8724);
        configuration.read("Cal_V0_1500_8724", c.Cal_V0_1500_8724);
        configuration.read("Cal_V0_3000_8724", c.Cal_V0_3000_8724);
    } else {
        configuration.read("Cal_V0_8701", c.Cal_V0_8701);
        configuration.read("Cal_V1_8701", c.Cal_V1_8701);
    }
    readFive("DeltaEvSpot", c.DeltaEvSpot);
    configuration.read("ReferenceEnergy", c.ReferenceEnergy);
    configuration.read("DetectorGateLeft", c.DetectorGateLeft);
    configuration.read("DetectorGateRight", c.DetectorGateRight);
    configuration.read("UnscannedRecoveryWriteEveryNReads", c.UnscannedRecoveryWriteEveryNReads);
    configuration.read("Dither", c.Dither);
    configuration.read("HLin", c.HLin);
    configuration.read("Sig", c.Sig);

    const bool signatureLoaded = loadSignature(configuration, c);
    const auto recovery = configuration.text("RecoveryFilePath");
    const bool recoveryConfigured = recovery && RecoveryPathUsable(*recovery);
    c.RecoveryFilePath = recoveryConfigured ? *recovery : DefaultRecoveryFilePath();

    common::debugTrace("Detector::InitializeFromRegistry() duration %ld ms\n",
                       long(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count()));

    if (!Silent && (!missing.empty() || !signatureLoaded)) {
        std::vector<std::string> lines = missing;
        if (!recoveryConfigured || !signatureLoaded)
            lines.push_back(std::string(42, '-'));
        if (!configuration.text("SignatureFilePath"))
            lines.push_back("Missing Name: SignatureFilePath");
        if (!signatureLoaded)
            lines.push_back("Failure to load signature file");
        TCfgMissingDlg(lines).ShowModal();
    }
    SetInstrumentConstants(c);
    LoadDetectorCoefficients(false);
    SetConstantsLoaded();
}

void LoadDetectorCoefficients(bool useDefaults) {
    std::array<bool, ResolutionCount> failed{};
    TCoefficientTable rows{};
    reg::Key key;
    if (!useDefaults && key.open(HKEY_LOCAL_MACHINE, DetectorKeyPath) == ERROR_SUCCESS) {
        std::string list;
        for (int n = 1; n <= ResolutionCount; ++n) {
            const std::size_t i = std::size_t(n - 1);
            std::string text;
            if (reg::getString(key.get(), "DetConstantsRes" + std::to_string(n), &text) !=
                    ERROR_SUCCESS ||
                text.empty()) {
                failed[i] = true;
                continue;
            }
            // Parts between commas, empty ones skipped; three numbers, third power first.
            std::size_t given = 0;
            for (std::size_t at = 0; at <= text.size() && given < 3 && !failed[i];) {
                const std::size_t comma = std::min(text.find(',', at), text.size());
                const std::string part = text.substr(at, comma - at);
                at = comma + 1;
                if (part.empty())
                    continue;
                failed[i] = !parseWhole(part, rows[i][given++]);
            }
            // Fewer than three numbers leave the row undefined: it falls back as a failed one.
            failed[i] = failed[i] || given < 3;
        }
        for (int n = 1; n <= ResolutionCount; ++n)
            if (failed[std::size_t(n - 1)])
                list += (list.empty() ? "" : ",") + std::to_string(n);
        if (!list.empty())
            ui::service()->ask({applicationTitle(),
                                "Errors in reading detector coefficients \rfrom resolution "
                                "settings " +
                                    list + "\rUsing defaults",
                                ui::Buttons::Ok, ui::Icon::Warning});
    } else {
        failed.fill(true);
        ui::service()->ask({applicationTitle(),
                            "Detector coefficient information missing from the registry\n"
                            "Using Defaults",
                            ui::Buttons::Ok, ui::Icon::Warning});
    }
    const TInstrumentConstants constants = InstrumentConstants();
    for (int n = 0; n < ResolutionCount; ++n) {
        if (failed[std::size_t(n)])
            rows[std::size_t(n)] = {0, 0, constants.DetWidthRes[std::size_t(n)] / 128};
        SetCoefficientRow(n, rows[std::size_t(n)]);
    }
}

void WriteDetectorCoefficients() {
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!registry.OpenKey(DetectorKeyPath, true))
        throw ERegistryException(std::string("Failed to create key ") + DetectorKeyPath);
    const TCoefficientTable table = CoefficientTable();
    for (int n = 1; n <= ResolutionCount; ++n) {
        const TCoefficientRow& row = table[std::size_t(n - 1)];
        registry.WriteString("DetConstantsRes" + std::to_string(n), GeneralText(row[0]) + "," +
                                                                        GeneralText(row[1]) + "," +
                                                                        GeneralText(row[2]));
    }
}

} // namespace veltro
