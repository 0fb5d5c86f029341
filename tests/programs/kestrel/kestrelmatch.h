// What whole runs of the built `kestrel match` are given and should give:
// the list, the queries and the table of every format for them.
//
// The answers in the fixture tables are those PERFORMMATCH gives on the
// same list, looked up once through the five exports.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "runutil.h"

namespace kestrelmatch {

namespace fs = std::filesystem;

// The path is made absolute once, while the test program starts, against the directory it was
// started in. Runs that work in a scratch folder can then use it unchanged, even when KESTREL_PATH
// is relative.
inline const std::string Program = fs::absolute(KESTREL_PATH).string();
// Fixed at start-up like Program, so a later change of directory does not alter what it points to.
inline const std::string TestData = fs::absolute(KESTREL_TEST_DATA).string();

// A name of exactly 255 bytes, shared by the list (position 11), the last query and the rows
// expected for both. The constants below are built from it while the program starts, so it has to
// stay defined above them.
inline const std::string Name255 = [] {
    std::string s;
    // The piece is 18 bytes long, so the loop stops after 15 rounds with 270 bytes, enough to cut
    // from.
    while (s.size() < 255)
        s += "Van Der Berg Anna ";
    // 254 bytes are 14 whole pieces and the "Va" of the next. The closing "z" makes 255 and breaks
    // the repeating pattern, so the name ends in "Vaz" and its last byte can be told from the
    // filler.
    s.resize(254);
    return s + "z";
}();

// Positions 1 to 11.
inline const std::vector<std::string> ListNames = {"DEN PIET",
                                                   "DUPONT  MARIE PETER",
                                                   "JONES PETER",
                                                   "MUELLER ELISA ANN JOHNNY",
                                                   "ANA A",
                                                   "ANNA\tBERG",
                                                   "M\xC3\x9CLLER JOS\xC3\x89", // UTF-8
                                                   "M\xDCLLER JOS\xC9",
                                                   /* Latin-1 */ "O\"BRIEN, SEAN",
                                                   "SMITH\\JONES",
                                                   Name255};

// Gives the list as file text, one name a line in the order of ListNames. That order sets the
// positions in the expected tables, so inserting or moving a name means renumbering Tsv, Csv and
// Jsonl. Tests also call it again after a run to check that the list file is unchanged.
inline std::string ListFile() {
    std::string text;
    // The list ends its lines with CR LF while Queries uses LF alone, so both line ends are
    // covered. The expected tables hold no CR after a name.
    for (const std::string& name : ListNames)
        text += name + "\r\n";
    return text;
}

// 45 digits that resemble no name in the list. As query 3 they give the row with certainty 0, rank
// 0 and an empty position and candidate.
inline const std::string Digits = "123456789012345678901234567890123456789012345";

// exact, ranked, no candidate, empty line, a tab, decided by the words
// (UTF-8 and Latin-1), a quote and a comma, a backslash, a 300-byte line.
inline const std::string Queries =
    "DEN PIET\nJONAS\n" + Digits + "\n\nanna\tberg\nM\xC3\x9CLLER JOSE\n" +
    "M\xDCLLER JOSE\no\"brien, sean\nsmith\\jones\n" + Name255 + std::string(45, 'Q') + "\n";

// Kept apart from Tsv because runs with other queries, such as the one over a pipe, expect the
// same first line.
inline const std::string TsvHeader = "line\tquery\tcertainty\trank\tposition\tcandidate\n";

inline const std::string Tsv = TsvHeader + "1\tDEN PIET\t10\t1\t1\tDEN PIET\n" +
                               "2\tJONAS\t3\t1\t3\tJONES PETER\n"
                               "2\tJONAS\t3\t2\t10\tSMITH\\\\JONES\n"
                               "2\tJONAS\t3\t3\t4\tMUELLER ELISA ANN JOHNNY\n"
                               "2\tJONAS\t3\t4\t7\tM\xC3\x9CLLER JOS\xC3\x89\n"
                               "2\tJONAS\t3\t5\t8\tM\xDCLLER JOS\xC9\n" +
                               "3\t" + Digits + "\t0\t0\t\t\n" + "4\t\t0\t0\t\t\n" +
                               "5\tanna\\tberg\t6\t1\t6\tANNA\\tBERG\n"
                               "5\tanna\\tberg\t6\t2\t9\tO\"BRIEN, SEAN\n"
                               "5\tanna\\tberg\t6\t3\t11\t" +
                               Name255 + "\n" +
                               "5\tanna\\tberg\t6\t4\t5\tANA A\n"
                               "5\tanna\\tberg\t6\t5\t2\tDUPONT  MARIE PETER\n"
                               "6\tM\xC3\x9CLLER JOSE\t9\t1\t7\tM\xC3\x9CLLER JOS\xC3\x89\n"
                               "7\tM\xDCLLER JOSE\t9\t1\t8\tM\xDCLLER JOS\xC9\n"
                               "8\to\"brien, sean\t10\t1\t9\tO\"BRIEN, SEAN\n"
                               "9\tsmith\\\\jones\t10\t1\t10\tSMITH\\\\JONES\n" +
                               "10\t" + Name255 + "\t10\t1\t11\t" + Name255 + "\n";

// The same rows as Tsv in the same order, but with lines ending in CR LF and other quoting. Only a
// field holding a comma or a quote is put in quotes, with its own quotes doubled, so O"BRIEN, SEAN
// becomes "O""BRIEN, SEAN". Tabs and backslashes are written raw here, so a change to the escapes
// in Tsv does not carry over.
inline const std::string Csv = "line,query,certainty,rank,position,candidate\r\n"
                               "1,DEN PIET,10,1,1,DEN PIET\r\n"
                               "2,JONAS,3,1,3,JONES PETER\r\n"
                               "2,JONAS,3,2,10,SMITH\\JONES\r\n"
                               "2,JONAS,3,3,4,MUELLER ELISA ANN JOHNNY\r\n"
                               "2,JONAS,3,4,7,M\xC3\x9CLLER JOS\xC3\x89\r\n"
                               "2,JONAS,3,5,8,M\xDCLLER JOS\xC9\r\n"
                               "3," +
                               Digits + ",0,0,,\r\n" + "4,,0,0,,\r\n" +
                               "5,anna\tberg,6,1,6,ANNA\tBERG\r\n"
                               "5,anna\tberg,6,2,9,\"O\"\"BRIEN, SEAN\"\r\n"
                               "5,anna\tberg,6,3,11," +
                               Name255 + "\r\n" +
                               "5,anna\tberg,6,4,5,ANA A\r\n"
                               "5,anna\tberg,6,5,2,DUPONT  MARIE PETER\r\n"
                               "6,M\xC3\x9CLLER JOSE,9,1,7,M\xC3\x9CLLER JOS\xC3\x89\r\n"
                               "7,M\xDCLLER JOSE,9,1,8,M\xDCLLER JOS\xC9\r\n"
                               "8,\"o\"\"brien, sean\",10,1,9,\"O\"\"BRIEN, SEAN\"\r\n"
                               "9,smith\\jones,10,1,10,SMITH\\JONES\r\n"
                               "10," +
                               Name255 + ",10,1,11," + Name255 + "\r\n";

// Latin-1 bytes come out as the characters they stand for, in UTF-8.
inline const std::string Jsonl =
    "{\"line\":1,\"query\":\"DEN PIET\",\"certainty\":10,\"candidates\":[{\"position\":1,"
    "\"name\":\"DEN PIET\"}]}\n"
    "{\"line\":2,\"query\":\"JONAS\",\"certainty\":3,\"candidates\":["
    "{\"position\":3,\"name\":\"JONES PETER\"},{\"position\":10,\"name\":\"SMITH\\\\JONES\"},"
    "{\"position\":4,\"name\":\"MUELLER ELISA ANN JOHNNY\"},"
    "{\"position\":7,\"name\":\"M\xC3\x9CLLER JOS\xC3\x89\"},"
    "{\"position\":8,\"name\":\"M\xC3\x9CLLER JOS\xC3\x89\"}]}\n"
    "{\"line\":3,\"query\":\"" +
    Digits +
    "\",\"certainty\":0,\"candidates\":[]}\n"
    "{\"line\":4,\"query\":\"\",\"certainty\":0,\"candidates\":[]}\n"
    "{\"line\":5,\"query\":\"anna\\tberg\",\"certainty\":6,\"candidates\":["
    "{\"position\":6,\"name\":\"ANNA\\tBERG\"},{\"position\":9,\"name\":\"O\\\"BRIEN, SEAN\"},"
    "{\"position\":11,\"name\":\"" +
    Name255 +
    "\"},{\"position\":5,\"name\":\"ANA A\"},"
    "{\"position\":2,\"name\":\"DUPONT  MARIE PETER\"}]}\n"
    "{\"line\":6,\"query\":\"M\xC3\x9CLLER JOSE\",\"certainty\":9,\"candidates\":["
    "{\"position\":7,\"name\":\"M\xC3\x9CLLER JOS\xC3\x89\"}]}\n"
    "{\"line\":7,\"query\":\"M\xC3\x9CLLER JOSE\",\"certainty\":9,\"candidates\":["
    "{\"position\":8,\"name\":\"M\xC3\x9CLLER JOS\xC3\x89\"}]}\n"
    "{\"line\":8,\"query\":\"o\\\"brien, sean\",\"certainty\":10,\"candidates\":["
    "{\"position\":9,\"name\":\"O\\\"BRIEN, SEAN\"}]}\n"
    "{\"line\":9,\"query\":\"smith\\\\jones\",\"certainty\":10,\"candidates\":["
    "{\"position\":10,\"name\":\"SMITH\\\\JONES\"}]}\n"
    "{\"line\":10,\"query\":\"" +
    Name255 + "\",\"certainty\":10,\"candidates\":[{\"position\":11,\"name\":\"" + Name255 +
    "\"}]}\n";

} // namespace kestrelmatch
