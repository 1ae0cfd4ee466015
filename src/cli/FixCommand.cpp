#include "cli/TextFixer.h"
#ifdef QZ_FIX_WITH_XKB
#include "cli/LayoutTables.h"
#endif
#include "detection/LayoutData.h"
#include "log/Files.h"
#include "text/UnicodeText.h"

#include <chrono>
#include <ctime>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kUsageError = 2;
constexpr int kDataError = 3;
constexpr int kInputError = 4;
// A word list far larger than anyone types; /dev/zero and the like stop here.
constexpr std::size_t kMaxExceptionsBytes = 16u << 20;

constexpr std::string_view kHelp =
    R"(Использование: qz-reraduvu-fix [ПАРАМЕТРЫ] < ТЕКСТ

Исправляет слова, набранные не в той раскладке (английская QWERTY / русская ЙЦУКЕН),
так же, как это делает QZ Reraduvu при наборе: «ghbdtn» → «привет», «руддщ» → «hello».
Читает текст UTF-8 со стандартного ввода и пишет исправленный текст на стандартный вывод;
пробелы, табуляции и переводы строк сохраняются как есть.

Параметры:
  --stats            вывести в стандартный поток ошибок число слов и исправлений,
                     время загрузки данных и время исправления (слов в секунду)
  --exceptions ФАЙЛ  личные исключения: по одному слову в строке, их не исправлять
  --data КАТАЛОГ     каталог языковых данных (trigrams_ru.json, trigrams_en.json,
                     words_ru.json, words_en.json)
  --layouts СПИСОК   раскладки клавиатуры, как их понимает setxkbmap (по умолчанию
                     us,ru): по ним знаки читаются так же, как на клавиатуре,
                     например «?» в английской раскладке — это «,» в русской
  -h, --help         показать эту справку

Коды возврата: 0 — готово, 2 — неверные параметры (в том числе файл исключений
не найден, не читается, это каталог, он больше 16 МБ или не в UTF-8), 3 — языковые данные
не найдены или повреждены (все неполадки перечисляются), 4 — ввод не в кодировке UTF-8
или не читается.
)";

struct Options {
    bool stats = false;
    std::optional<std::string> exceptionsFile;
    std::optional<std::string> dataDirectory;
    std::string layouts = "us,ru";
};

int usageError(const std::string& message) {
    std::cerr << "qz-reraduvu-fix: " << message << "\n"
              << "Справка: qz-reraduvu-fix --help\n";
    return kUsageError;
}

// The list's words, or the message saying why there are none.
std::optional<std::string> readExceptions(const std::string& path, std::string& problem) {
    auto read = qz::files::readFileUpTo(path, kMaxExceptionsBytes);
    switch (read.problem) {
    case qz::files::ReadProblem::none:
        return std::move(read.bytes);
    case qz::files::ReadProblem::notAFile:
        problem = "«" + path + "» — каталог, а не файл исключений";
        break;
    case qz::files::ReadProblem::tooLarge:
        problem = "файл исключений «" + path + "» больше " +
                  std::to_string(kMaxExceptionsBytes >> 20) + " МБ";
        break;
    default:
        problem = "не удалось прочитать файл исключений «" + path + "»";
        break;
    }
    return std::nullopt;
}

// Reads the exceptions file into the set; false, with the reason on stderr, when it cannot.
bool loadExceptions(const std::string& path, qz::detection::StringSet& out) {
    std::string problem;
    const auto contents = readExceptions(path, problem);
    if (!contents) {
        std::cerr << "qz-reraduvu-fix: " << problem << "\n";
        return false;
    }
    if (!qz::text::isValidUtf8(*contents)) {
        std::cerr << "qz-reraduvu-fix: файл исключений «" << path << "» не в кодировке UTF-8\n";
        return false;
    }
    out = qz::cli::parseExceptionList(*contents);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    Options options;
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-h" || arg == "--help") {
            std::cout << kHelp;
            return 0;
        }
        if (arg == "--stats") {
            options.stats = true;
        } else if (arg == "--exceptions" || arg == "--data" || arg == "--layouts") {
            if (i + 1 >= args.size()) {
                return usageError("параметру " + arg + " нужно значение");
            }
            const std::string& value = args[++i];
            if (arg == "--layouts") {
                options.layouts = value;
            } else {
                (arg == "--data" ? options.dataDirectory : options.exceptionsFile) = value;
            }
        } else {
            return usageError("неизвестный параметр «" + arg + "»");
        }
    }

    qz::detection::StringSet exceptions;
    if (options.exceptionsFile && !loadExceptions(*options.exceptionsFile, exceptions)) {
        return kUsageError;
    }

    // Loading and fixing are timed apart for --stats.
    using Clock = std::chrono::steady_clock;
    std::chrono::duration<double> loadTime{};
    auto started = Clock::now();
    const auto directories = options.dataDirectory
                                 ? std::vector<std::filesystem::path>{*options.dataDirectory}
                                 : qz::detection::LayoutData::defaultSearchDirectories();
    const qz::detection::LayoutData data(directories);
    loadTime += Clock::now() - started;
    // A damaged file would only make the conversions worse without a word: refuse it.
    if (!data.isLoaded() || !data.loadProblems().empty()) {
        std::cerr << "qz-reraduvu-fix: языковые данные не загружены или повреждены:\n";
        for (const auto& problem : data.loadProblems()) {
            std::cerr << "  " << problem << "\n";
        }
        return kDataError;
    }

    const std::string input(std::istreambuf_iterator<char>(std::cin), {});
    if (std::cin.bad()) {
        std::cerr << "qz-reraduvu-fix: не удалось прочитать стандартный ввод\n";
        return kInputError;
    }
    if (!qz::text::isValidUtf8(input)) {
        std::cerr << "qz-reraduvu-fix: ввод не в кодировке UTF-8; ничего не изменено\n";
        return kInputError;
    }

#ifdef QZ_FIX_WITH_XKB
    started = Clock::now();
    const qz::cli::LayoutTables tables(options.layouts);
    loadTime += Clock::now() - started;
    if (!tables.ok()) {
        std::cerr << "qz-reraduvu-fix: раскладки «" << options.layouts
                  << "» не найдены или среди них нет латинской и кириллической\n";
        return kUsageError;
    }
#endif
    qz::cli::TextFixer fixer(data, std::move(exceptions));
    started = Clock::now();
    // Processor time too: on a busy machine it varies far less than the elapsed time.
    const std::clock_t cpuStarted = std::clock();
    std::cout << fixer.fix(input);
    std::cout.flush();
    const std::chrono::duration<double> fixTime = Clock::now() - started;
    const double fixCpu = static_cast<double>(std::clock() - cpuStarted) / CLOCKS_PER_SEC;
    if (options.stats) {
        const auto& stats = fixer.stats();
        std::cerr << "слов: " << stats.words << ", в кириллицу: " << stats.toCyrillic
                  << ", в латиницу: " << stats.toLatin << "\n";
        const auto perSecond = [&](double seconds) {
            return static_cast<long>(seconds > 0 ? static_cast<double>(stats.words) / seconds : 0);
        };
        std::cerr << "загрузка данных: " << static_cast<long>(loadTime.count() * 1000)
                  << " мс, исправление: " << static_cast<long>(fixTime.count() * 1000) << " мс ("
                  << perSecond(fixTime.count()) << " слов в секунду; процессорное время "
                  << static_cast<long>(fixCpu * 1000) << " мс, " << perSecond(fixCpu)
                  << " слов в секунду)\n";
    }
    return std::cout.good() ? 0 : kInputError;
}
