// Name tables from several languages and the rules that combine them.
#include "namegen.h"

#include <cctype>

namespace {

// Latin-1 letters (the list is single-byte text) are written as escapes; a literal break ("\xe9"
// "e") keeps a following hex digit out of the escape.
const char* const Surnames[] = {
    // Dutch and Flemish (the particles come separately)
    "Jansen", "Janssen", "Bakker", "Visser", "Smit", "Meijer", "Mulder", "Bos", "Vos", "Peters",
    "Hendriks", "Dekker", "Brouwer", "Dijkstra", "Wouters", "Kuipers", "Verhoeven", "Maes", "Claes",
    "Willems", "Goossens", "Wijnands", "Hoekstra", "Postma", "Huisman",
    // German
    "M\xfcller", "Schmidt", "Schneider", "Fischer", "Weber", "Wagner", "Becker", "Hoffmann",
    "Sch\xe4"
    "fer",
    "Koch", "Richter", "Klein", "Wolf",
    "Schr\xf6"
    "der",
    "Neumann", "Zimmermann", "Braun",
    "Kr\xfc"
    "ger",
    "Hartmann", "Lange", "Schwarzkopf", "Gro\xdf", "Wei\xdf", "Kessler",
    // Italian
    "Rossi", "Russo", "Ferrari", "Esposito", "Bianchi", "Romano", "Colombo", "Ricci", "Marino",
    "Greco", "Bruno", "Gallo", "Conti", "Costa", "Giordano", "Mancini", "Rizzo", "Lombardi",
    "Moretti", "Barbieri", "Fontana", "Santoro", "Mariani", "Rinaldi", "Caruso", "Tonelli",
    // Spanish and Portuguese
    "Garc\xed"
    "a",
    "Fern\xe1ndez", "Gonz\xe1lez", "Rodr\xedguez", "L\xf3pez", "Mart\xednez", "S\xe1nchez",
    "P\xe9rez", "G\xf3mez", "Mart\xedn", "Jim\xe9nez", "Ruiz", "Hern\xe1ndez",
    "D\xed"
    "az",
    "Moreno", "Mu\xf1oz", "\xc1lvarez", "Romero", "Navarro", "Torres", "Dom\xednguez", "V\xe1zquez",
    "Ramos", "Gil", "Serrano", "Silva", "Santos", "Oliveira", "Pereira", "Alves", "Carvalho",
    "Ribeiro", "Estrada", "Chapa",
    // Polish and Czech
    "Nowak", "Kowalski", "Wisniewski", "W\xf3jcik", "Kowalczyk", "Kaminski", "Lewandowski",
    "Zielinski", "Szymanski", "Wozniak", "Dabrowski", "Kozlowski", "Jankowski", "Mazur", "Krawczyk",
    "Piotrowski", "Grabowski", "Nowakowski", "Pawlowski", "Michalski", "Novak", "Svoboda", "Dvorak",
    "Cerny", "Prochazka", "Kucera", "Vesely", "Horak",
    // French
    "Martin", "Bernard", "Dubois", "Thomas", "Robert", "Richard", "Petit", "Durand", "Leroy",
    "Moreau", "Simon", "Laurent", "Lefebvre", "Michel", "Garnier", "Fournier", "Girard", "Bonnet",
    "Dupont", "Lambert", "Fontaine", "Rousseau", "Vincent", "Muller", "Lef\xe8vre",
    // English and Irish
    "Smith", "Johnson", "Williams", "Brown", "Jones", "Miller", "Davis", "Wilson", "Anderson",
    "Taylor", "Moore", "Jackson", "White", "Harris", "Thompson", "Walker", "Robinson", "Wright",
    "Walsh", "Murphy", "Kelly", "O'Brien", "O'Connor", "Byrne", "Ryan", "McCarthy", "Hettinger",
    // Scandinavian
    "Hansen", "Johansen", "Olsen", "Larsen", "Andersen", "Pedersen", "Nilsen", "Kristiansen",
    "Johansson", "Karlsson", "Nilsson", "Eriksson", "Larsson", "Olsson", "Persson", "Svensson",
    "Gustafsson", "Lindberg", "Lindqvist", "Nyberg", "Bergstr\xf6m",
    "Sj\xf6"
    "berg",
    "Runolfsdottir", "Sigurdsson",
    // Double-barrelled
    "Hayes-Mills",
    "Garc\xed"
    "a-Lorca",
    "Lloyd-Jones", "Schmidt-Rottluff", "Smith-Clarke"};

// Surnames that come after a particle ("van der Linden", "de Wit").
const char* const ParticleSurnames[] = {
    "Linden", "Berg",   "Meer",   "Wal",    "Velde",   "Heuvel",   "Broek",  "Beek",
    "Bosch",  "Dijk",   "Wit",    "Vries",  "Jong",    "Groot",    "Boer",   "Haan",
    "Graaf",  "Bruijn", "Leeuw",  "Ruiter", "Stefano", "Giovanni", "Marco",  "Pietro",
    "Angelo", "Luca",   "Silva",  "Souza",  "Costa",   "Rosa",     "Santis", "Maria",
    "Bello",  "Leon",   "Castro", "Ven",    "Laan",    "Hoek",     "Steen",  "Dam"};

// Kept in lower case; Surname raises the first letter for some names. Two-word entries give
// surnames of three words, such as "van der Linden".
const char* const Particles[] = {"van der", "van den", "van", "de",  "di",  "van de",
                                 "de la",   "del",     "da",  "von", "ter", "den"};

// Some entries, such as "Thomas", "Robert" and "Bruno", are in the surname table too, so a word
// alone does not tell which part of a name it is. Every entry starts with an ASCII letter, which
// GivenPart can keep as an initial.
const char* const GivenNames[] = {
    // Dutch and German
    "Jan", "Pieter", "Johannes", "Hendrik", "Cornelis", "Willem", "Dirk", "Gerrit", "Maarten",
    "Sanne", "Anouk", "Femke", "Lotte", "Maan", "Dana", "Elise", "Karel", "Joost", "Bram", "Klaus",
    "J\xfcrgen", "Wolfgang", "Dieter", "Hans", "Stefan", "Uwe", "Sabine", "Ursula", "Monika",
    "Petra", "Birgit", "Lena", "J\xf6rg", "Bj\xf6rn", "Henrick", "Edwin",
    // Italian
    "Giuseppe", "Giovanni", "Antonio", "Mario", "Luigi", "Francesco", "Angelo", "Vincenzo",
    "Pietro", "Salvatore", "Carlo", "Franco", "Domenico", "Bruno", "Paolo", "Maria", "Anna",
    "Giulia", "Francesca", "Chiara", "Teodora", "Cristiana", "Penelope", "Barsaba", "Archippo",
    "Neri", "Auro", "Sandro",
    // Spanish and Portuguese
    "Jos\xe9", "Manuel", "Francisco", "Juan", "David", "Javier", "Jes\xfas", "Carmen",
    "Luc\xed"
    "a",
    "Mar\xed"
    "a",
    "Isabel", "Pilar", "Roberto", "Victor", "Ana", "Jo\xe3o", "Lu\xeds", "Concei\xe7\xe3o",
    // Polish and Czech
    "Piotr", "Krzysztof", "Andrzej", "Tomasz", "Pawel", "Michal", "Marcin", "Agnieszka",
    "Katarzyna", "Malgorzata", "Laurencja", "Koralia", "Oleg", "Roger", "Jiri", "Petr", "Jana",
    "Eva",
    // French
    "Jean", "Pierre", "Michel", "Andr\xe9", "Philippe", "Ren\xe9", "Louis", "Alain", "Fran\xe7ois",
    "Marie", "Jeanne", "Fran\xe7oise", "Monique", "Catherine", "Nathalie", "Ali\xe9nor", "Emmelie",
    "Gislebert", "Abel",
    // English
    "John", "James", "Robert", "Michael", "William", "Richard", "Thomas", "Mary", "Patricia",
    "Jennifer", "Linda", "Elizabeth", "Sarah", "Greg", "Clark", "Hayden", "Blanche", "Jackson",
    "Nakia", "Kiana", "Lark",
    // Scandinavian
    "Lars", "Anders", "Erik", "Nils", "Ole", "Sven", "Bjarne", "Ingrid", "Astrid", "Sigrid", "Kari",
    "Liv", "Roman", "Ivan", "Robin", "Mikael"};

// The table's size is deduced from the array itself, so a new entry takes part without a count to
// update, but it also changes which names a seed gives. The pointer returned is to a literal in
// the table and needs no release.
template <typename T, size_t N> const char* Pick(NameRandom& random, T (&table)[N]) {
    return table[random.Below(static_cast<unsigned>(N))];
}

// Works in place and independently of the locale. Accented letters are left alone, so "M\xfcller"
// keeps its small \xfc among capitals.
void UpperAscii(std::string& s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
}

// The same limits hold in this direction: "\xc1lvarez" keeps its accented capital.
void LowerAscii(std::string& s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
}

// Gives either a particle with a surname from its own table, one plain surname, or two plain
// surnames. The text is never empty and its words are one blank apart.
std::string Surname(NameRandom& random) {
    if (random.Chance(14)) {
        std::string s = Pick(random, Particles);
        s += ' ';
        s += Pick(random, ParticleSurnames);
        // Only the first letter of the particle changes: "van der Berg" becomes "Van der Berg".
        // The cast is needed because toupper is undefined for negative char values.
        if (random.Chance(30))
            s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
        return s;
    }
    std::string s = Pick(random, Surnames);
    if (random.Chance(6)) { // two family names, as Spanish lists write them
        s += ' ';
        // The second name is drawn without regard to the first, so both can be the same.
        s += Pick(random, Surnames);
    }
    return s;
}

std::string GivenPart(NameRandom& random) {
    std::string s = Pick(random, GivenNames);
    // One draw decides what follows the first name: 0 to 29 a second name, 30 to 39 an initial, 40
    // to 43 two more names, and 44 to 99 nothing.
    const unsigned more = random.Below(100);
    if (more < 30) {
        s += ' ';
        s += Pick(random, GivenNames);
    } else if (more < 40) {
        s += ' ';
        s += static_cast<char>('A' + random.Below(26)); // an initial
        if (random.Chance(50))
            s += '.';
    } else if (more < 44) {
        s += ' ';
        s += Pick(random, GivenNames);
        s += ' ';
        s += Pick(random, GivenNames);
    }
    // Comes last because it replaces the whole part, including whatever was added above: "Jan
    // Pieter" becomes "J" or "J.".
    if (random.Chance(5)) // the given name reduced to its initial
        s = std::string(1, s[0]) + (random.Chance(50) ? "." : "");
    return s;
}

} // namespace

// Makes surname-first names until there are count of them; a count of 0 gives an empty list. One
// generator, started from the seed, is handed to the helpers by reference, so the names depend on
// the sequence of draws across all of them.
std::vector<std::string> GenerateNames(int count, uint64_t seed) {
    NameRandom random{seed};
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(count));
    while (static_cast<int>(names.size()) < count) {
        // The first name cannot be a repeat, since there is nothing to choose from yet.
        if (!names.empty() && random.Chance(2)) { // the same person entered twice
            // The copy skips the case and spacing steps below, so it matches the earlier entry
            // byte for byte. Copies can be copied again, so a name may occur more than twice.
            names.push_back(names[random.Below(static_cast<unsigned>(names.size()))]);
            continue;
        }
        // The blank added here guarantees that both searches for a blank below find one.
        std::string name = Surname(random) + ' ' + GivenPart(random);
        // Out of 100, 8 names go to capitals, 3 to lower case and 3 to the mixed form; the other
        // 86 stay as built.
        const unsigned style = random.Below(100);
        if (style < 8)
            UpperAscii(name);
        else if (style < 11)
            LowerAscii(name);
        else if (style < 14) { // all but the last word in capitals
            // The search runs from the end, so a second given name counts as the last word:
            // "Bakker Jan Pieter" becomes "BAKKER JAN Pieter".
            const size_t blank = name.rfind(' ');
            std::string head = name.substr(0, blank);
            UpperAscii(head);
            // The tail begins with the blank itself, so the gap between the words is kept.
            name = head + name.substr(blank);
        }
        if (random.Chance(4)) { // a stray double space
            // The first gap need not be the one between surname and given name: "van der Berg Jan"
            // is widened after "van".
            const size_t blank = name.find(' ');
            name.insert(blank, " ");
        }
        names.push_back(name);
    }
    return names;
}
