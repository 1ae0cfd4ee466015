#include "detection/WordLists.h"

namespace qz::detection {

namespace ExtraWords {

const StringSet& ru() {
    static const StringSet words = {
        "абьюз",    "абьюзер",    "абьюзить", "агрить",     "агриться",   "афк",      "байтинг",
        "байтить",  "бан",        "банить",   "бомбит",     "буллинг",    "бумер",    "вайб",
        "вайбовый", "вайп",       "вебка",    "войс",       "газлайтинг", "гостинг",  "гринфлаг",
        "донат",    "донатить",   "дроп",     "дропнуть",   "душнить",    "жиза",     "забанить",
        "запара",   "зумер",      "изи",      "имба",       "имбовый",    "катка",    "кек",
        "краш",     "крашнуться", "кринж",    "кринжовать", "кринжовый",  "крипово",  "крипота",
        "лагать",   "ливать",     "ливнуть",  "лол",        "лут",        "мейн",     "мемас",
        "мемчик",   "мерч",       "нерф",     "нерфить",    "норм",       "нормис",   "нуб",
        "орнул",    "ору",        "пов",      "пруф",       "пуш",        "рандом",   "рандомный",
        "раш",      "рашить",     "редфлаг",  "рофл",       "рофлить",    "скилл",    "скиллы",
        "скуф",     "спамить",    "тащер",    "тильт",      "тильтовать", "токсик",   "топчик",
        "треш",     "трэш",       "фарм",     "фармить",    "флекс",      "флексить", "флуд",
        "флудить",  "хайп",       "хайпить",  "хайповый",   "харош",      "чилл",     "чиллить",
        "чит",      "читер",      "шмот"};
    return words;
}

const StringSet& ruDev() {
    static const StringSet words = {
        "баг",           "бага",        "баги",        "багу",        "баге",          "багом",
        "багов",         "багам",       "багами",      "багах",       "багфикс",       "дебаг",
        "дебажить",      "отладка",     "фича",        "фичи",        "фиче",          "фичу",
        "фичей",         "фичами",      "фичах",       "коммит",      "коммита",       "коммиты",
        "коммитов",      "коммитить",   "закоммитить", "мерж",        "мержить",       "смержить",
        "мердж",         "мерджить",    "пул",         "пулл",        "пуш",           "пушить",
        "запушить",      "реквест",     "пуллреквест", "деплой",      "деплоя",        "деплои",
        "деплоить",      "задеплоить",  "релиз",       "релиза",      "релизы",        "релизить",
        "линтер",        "линтера",     "линтеры",     "бэкенд",      "бекенд",        "фронтенд",
        "фронтэнд",      "фулстек",     "рефакторинг", "рефакторить", "отрефакторить", "хотфикс",
        "хотфиксы",      "бэклог",      "беклог",      "спринт",      "спринта",       "дедлайн",
        "дедлайны",      "тимлид",      "тимлида",     "тимлиды",     "мидл",          "синьор",
        "джун",          "прод",        "прода",       "проде",       "продакшн",      "стейдж",
        "стейджинг",     "девелоп",     "девопс",      "докер",       "докера",        "кеш",
        "кэш",           "кеша",        "кэша",        "кешировать",  "кэшировать",    "прокси",
        "прокси-сервер", "эндпоинт",    "апи",         "хендлер",     "хендлеры",      "мидлвар",
        "фикстура",      "байндинг",    "хардкод",     "хардкодить",  "репа",          "репу",
        "репе",          "репозиторий", "ветка",       "бранч",       "стек",          "стека",
        "краш",          "краши",       "краша",       "фикс",        "фикса",         "фиксы",
        "фиксить",       "пофиксить",   "апдейт",      "апдейта",     "апдейты",       "роллбек",
        "откат",         "офлайн",      "офлайне",     "офлайна",     "офлайновый",    "онлайне",
        "онлайна",       "геттер",      "геттера",     "геттеры",     "геттеров",      "сеттер",
        "сеттера",       "сеттеры",     "сеттеров",    "поллинг",     "поллинга",      "шопинг",
        "спамер",        "имейл",       "хештег",      "хештеги",     "скролл",        "скроллинг"};
    return words;
}

const StringSet& ruAbbr() {
    static const StringSet words = {
        "тк",   "тд",   "тп",   "тн",  "тч",   "др",   "пр",  "см",   "ср",    "гл",
        "гг",   "шт",   "кв",   "эт",  "оф",   "пп",   "зы",  "напр", "прим",  "примеч",
        "сокр", "рис",  "табл", "стр", "разд", "итд",  "итп", "чтд",  "гос",   "тыс",
        "млн",  "млрд", "руб",  "коп", "экз",  "изд",  "вып", "пер",  "просп", "наб",
        "корп", "каб",  "ауд",  "тел", "факс", "имхо", "спс", "пжл",  "плз",   "инфа"};
    return words;
}

const StringSet& ruShort() {
    static const StringSet words = {
        "ого",  "агага", "ага",  "угу", "угум", "эге",   "эх",   "эхх",  "ах",      "ахах",
        "ох",   "ой",    "ай",   "эй",  "уф",   "фу",    "фух",  "ха",   "хах",     "хаха",
        "хе",   "хех",   "хи",   "хих", "опа",  "упс",   "ауч",  "ау",   "эге-гей", "оу",
        "ну",   "го",    "че",   "чё",  "ща",   "щас",   "ок",   "тоже", "тож",     "норм",
        "лан",  "оке",   "окей", "ясн", "оки",  "угусь", "неа",  "нее",  "неее",    "даа",
        "дада", "нуу",   "воу",  "вау", "офк",  "омг",   "емое", "ёмое", "блин",    "капец"};
    return words;
}

const StringSet& ruCommonForms() {
    static const StringSet words = {"сообщаем"};
    return words;
}

const StringSet& ruLoanNames() {
    static const StringSet words = {
        "фигма",      "фигмы",     "фигме",     "фигму",     "фигмой",   "фигмах",    "фигмами",
        "джира",      "джиры",     "джире",     "джиру",     "джирой",   "слак",      "слака",
        "слаке",      "слаком",    "слаку",     "зум",       "зума",     "зуме",      "зумом",
        "зуму",       "ноушн",     "ноушна",    "ноушне",    "ноушном",  "нотион",    "нотиона",
        "нотионе",    "линкедин",  "линкедина", "линкедине", "телеграм", "телеграма", "телеграме",
        "телеграмом", "тильда",    "тильды",    "тильде",    "тильду",   "миро",      "обсидиан",
        "обсидиана",  "обсидиане", "суно",      "суны",      "суне"};
    return words;
}

const StringSet& en() {
    static const StringSet words = {
        "afk",    "based",   "boomer",   "bruh",       "copium",        "cringey", "cringy",
        "dawg",   "deadass", "doomer",   "doomscroll", "doomscrolling", "fomo",    "gg",
        "ggwp",   "ghosted", "ghosting", "glhf",       "glowup",        "highkey", "hodl",
        "hopium", "idk",     "ily",      "irl",        "kek",           "lmao",    "lmfao",
        "lowkey", "ngl",     "noob",     "npc",        "npcs",          "pog",     "poggers",
        "pov",    "pwned",   "redflag",  "rizz",       "sheesh",        "smh",     "smol",
        "stonks", "sus",     "tldr",     "uwu",        "vibing",        "wojak",   "yeet",
        "yolo",   "zoomer"};
    return words;
}

const StringSet& forceRuAmb() {
    static const StringSet words = {"vvvv", "ghb", "ds", "ns", "yt",  "pf", "bp", "nj",
                                    "kb",   "yb",  "nt", "nf", "ult", "lt", "lf", "yj",
                                    "yf",   "gj",  "jn", "jy", "ye",  "tot"};
    return words;
}

const StringSet& forceEnAmb() {
    static const StringSet words = {
        "idk",     "tbh",    "ngl",     "lmao",    "smh",      "tldr",     "brb",       "wtf",
        "ffs",     "istg",   "nvm",     "ikr",     "irl",      "rly",      "pls",       "plz",
        "thx",     "dm",     "i'm",     "i'll",    "i've",     "i'd",      "you're",    "you'll",
        "you've",  "we're",  "we'll",   "we've",   "they're",  "they'll",  "he's",      "she's",
        "it's",    "that's", "there's", "here's",  "what's",   "who's",    "let's",     "don't",
        "doesn't", "didn't", "won't",   "can't",   "couldn't", "wouldn't", "shouldn't", "isn't",
        "aren't",  "wasn't", "weren't", "haven't", "hasn't",   "hadn't",   "ain't",     "y'all",
        "gonna",   "wanna"};
    return words;
}

const StringSet& techLatinTokens() {
    static const StringSet words = {
        "mr",  "md",  "js",  "ts",  "txt",  "env", "yml",  "php", "tsx", "jsx",  "tmp",
        "mdx", "cmd", "zsh", "src", "ini",  "bak", "dll",  "tsv", "rss", "lgtm", "wip",
        "tbd", "faq", "fyi", "xls", "xlsx", "ppt", "pptx", "rtf", "apk", "dmg",  "pkg",
        "ico", "mov", "mkv", "wav", "ogg",  "cto", "cfo",  "cmo", "cpo", "okr",  "roi",
        "nps", "cac", "cpc", "cpm", "erp",  "eod", "poc",  "dau"};
    return words;
}

const StringSet& techFromCyrillic() {
    static const StringSet words = {"txt", "md",  "js",   "ts",  "yml", "php", "tsx",
                                    "jsx", "tmp", "lgtm", "wip", "faq", "src", "cmd",
                                    "zsh", "ini", "dll",  "mdx", "tsv", "rss"};
    return words;
}

const StringSet& defaultKeep() {
    static const StringSet words = {"ок",   "оз",    "лс",   "сек",   "мск",  "зп",  "дз",
                                    "дс",   "ндфл",  "тс",   "утп",   "пфр",  "офз", "ефс",
                                    "инфы", "ндфлу", "лску", "зпшка", "дзшка"};
    return words;
}

const StringSet& hyphenTerms() {
    static const StringSet words = {"e-ink",      "e-mail",   "e-book",   "e-books",   "e-commerce",
                                    "e-sport",    "e-sports", "e-paper",  "wi-fi",     "hi-fi",
                                    "sci-fi",     "lo-fi",    "t-shirt",  "x-ray",     "know-how",
                                    "co-op",      "t-rex",    "non-stop", "must-have", "all-in",
                                    "all-in-one", "plug-in",  "add-on",   "follow-up"};
    return words;
}

const StringSet& ruHyphenTerms() {
    static const StringSet words = {"где-то", "из-за"};
    return words;
}

const StringSet& ruLabelClassifiers() {
    static const StringSet words = {"витамин", "витамины", "группа",  "группы", "тип",   "типа",
                                    "класс",   "вариант",  "версия",  "модель", "серия", "раздел",
                                    "пункт",   "номер",    "уровень", "этап",   "раунд", "часть",
                                    "рис",     "таблица",  "формат"};
    return words;
}

const StringSet& labelClassifiers() {
    static const StringSet words = {
        "vitamin",   "vitamins", "hepatitis", "gen",      "generation", "grade",     "grades",
        "type",      "types",    "series",    "model",    "models",     "plan",      "plans",
        "option",    "options",  "answer",    "answers",  "choice",     "choices",   "question",
        "questions", "section",  "sections",  "appendix", "exhibit",    "schedule",  "annex",
        "figure",    "figures",  "variant",   "variants", "size",       "sizes",     "tier",
        "phase",     "blood",    "omega",     "chapter",  "clause",     "paragraph", "exam",
        "quiz",      "mark",     "round",     "rounds",   "part",       "parts",     "item",
        "items",     "version",  "class",     "category", "level",      "stage",     "band",
        "division",  "league",   "point",     "note",     "notes",      "step",      "steps",
        "unit",      "units"};
    return words;
}

const StringSet& enKeepShort() {
    static const StringSet words = {"in", "on", "at",  "to",  "of",  "is",  "it",  "if", "as", "an",
                                    "or", "by", "we",  "he",  "me",  "be",  "my",  "up", "us", "do",
                                    "go", "no", "so",  "and", "the", "for", "you", "ok", "tv", "ps",
                                    "vs", "dj", "gg",  "id",  "ip",  "pm",  "am",  "hr", "pr", "ai",
                                    "uk", "eu", "cv",  "afk", "ceo", "ru",  "jar", "ns", "pf", "bp",
                                    "nj", "kb", "yb",  "nt",  "nf",  "ult", "lt",  "ah", "oh", "eh",
                                    "hm", "ha", "lol", "omg", "wow", "ye"};
    return words;
}

} // namespace ExtraWords

namespace LayoutDetector {

const StringSet& forceSwap() {
    static const StringSet words = {
        "http", "https", "url", "uri",  "api", "rest", "json", "xml",   "yaml",  "csv", "html",
        "css",  "sdk",   "cli", "gui",  "ide", "ssh",  "ftp",  "tcp",   "udp",   "ip",  "dns",
        "vpn",  "ssl",   "tls", "smtp", "jwt", "cors", "sql",  "nosql", "git",   "npm", "yarn",
        "k8s",  "aws",   "gcp", "kpi",  "crm", "seo",  "smm",  "mvp",   "cpu",   "gpu", "ram",
        "ssd",  "hdd",   "usb", "pdf",  "mp3", "mp4",  "png",  "jpg",   "jpeg",  "svg", "gif",
        "ddos", "iot",   "llm", "gpt",  "ml",  "ai",   "ui",   "ux",    "db",    "os",  "io",
        "qa",   "ci",    "cd",  "webp", "mvc", "orm",  "cdn",  "dom",   "python"};
    return words;
}

const StringSet& commonEnTwoLetter() {
    static const StringSet words = {"am", "an", "as", "at", "be", "by", "do", "go", "he", "hi",
                                    "if", "in", "is", "it", "me", "my", "no", "of", "ok", "on",
                                    "or", "so", "to", "up", "us", "we", "id", "ai", "ui", "ux"};
    return words;
}

const StringSet& ruSingleLetter() {
    static const StringSet words = {"а", "в", "и", "к", "о", "с", "у", "я"};
    return words;
}

const StringSet& ruVowels() {
    static const StringSet words = {"а", "е", "ё", "и", "о", "у", "ы", "э", "ю", "я"};
    return words;
}

} // namespace LayoutDetector

} // namespace qz::detection
