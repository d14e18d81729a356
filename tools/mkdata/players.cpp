// Opponent names for the results board and the demo player files.
#include <string>

#include "image_writer.h"
#include "interface_data.h"

namespace mkdata {

namespace {

// Invented runners: name, country (a flag of flags/), club. Latin-1.
struct Opponent {
  // The three strings go into misc/names.txt byte for byte, one per line, so none may hold a line
  // break: it would shift every later record by a line.
  const char* name;
  const char* country;
  const char* club;
};

// Some strings are split in two after an escape, as in the Danish club. A hex escape takes in
// every hex digit that follows, and b and e are hex digits, so unsplit it would read as one value
// too large for a char. Keep the split wherever a digit or a letter from a to f comes next.
const Opponent kOpponents[] = {
    {"Maren Holtby", "Norway", "Fjellstad OL"},
    {"Eskil Varberg", "Sweden", "Granmyra OK"},
    {"Aino Kestil\xE4", "Finland", "Kuusirinne SK"},
    {"Jonas Brekkvold", "Norway", "Nordvik IL"},
    {"Signe Lindqvast", "Sweden", "Mossby SOK"},
    {"Ville Harjanne", "Finland", "Tammela Rasti"},
    {"Karin Ostermoor", "Germany", "OLG Heidenwald"},
    {"Lukas Brenntal", "Austria", "OK Almrausch"},
    {"Elodie Castagne", "France", "CO Val Brumeux"},
    {"Matteo Ranieri", "Italy", "Orienteering Valbruna"},
    {"Nora Vetterli", "Switzerland", "OLG Tannenb\xFChl"},
    {"Kaisa Tamm", "Estonia", "Kobras Rada"},
    {"Piotr Zalewa", "Poland", "KS Borowik"},
    {"Tereza Hol\xE1kov\xE1", "Czechia", "OK Jedlov\xE1"},
    {"Yuki Hanasaka", "Japan", "Kitamori OC"},
    {"Siobh\xE1n Corrib", "Ireland", "Glenmore Orienteers"},
    {"Daan Verhoeve", "Netherlands", "OV De Heide"},
    {"Lotte Vandermeer", "Belgium", "Ardenne OC"},
    {"Bence Szalai", "Hungary", "Bakonyi T\xE9jfut\xF3k"},
    {"Ilze Kalnina", "Latvia", "Meza Taka"},
    {"Rokas Vaitkus", "Lithuania", "Sakalas OK"},
    {"Olena Bereza", "Ukraine", "Karpaty Orient"},
    {"Freja Dalgaard", "Denmark", "Skovl\xF8" "berne"},
    {"Anders Rimfrost", "Sweden", "Granmyra OK"},
    {"Hedda Solbakken", "Norway", "Fjellstad OL"},
    {"Tuomas Lehtinen", "Finland", "Kuusirinne SK"},
    {"Greta Waldner", "Germany", "SV Fichtelbach"},
    {"Marius Hollenstein", "Switzerland", "OL Jura Nord"},
    {"C\xE9line Marbot", "France", "CO Val Brumeux"},
    {"Oskar Ljungdal", "Sweden", "Mossby SOK"},
    {"Ingrid Tverr\xE5", "Norway", "Nordvik IL"},
    {"Emil Kragsted", "Denmark", "Skovl\xF8" "berne"},
    {"Mirjam Tiits", "Estonia", "Kobras Rada"},
    {"Jakub Lesniak", "Poland", "KS Borowik"},
    {"Flora Castelvetro", "Italy", "Orienteering Valbruna"},
    {"Niamh Fennelly", "Ireland", "Glenmore Orienteers"},
    {"Sven Aldermoor", "Sweden", "Ravelmoor OK"},
    {"Lena Birkenh\xF6he", "Austria", "OK Almrausch"},
    {"Kenji Sugimura", "Japan", "Kitamori OC"},
    {"Wout Dekkers", "Netherlands", "OV De Heide"},
};

// Builds one player file as key=value lines under the player section. Club comes before country
// here, while Opponent has country first; all are plain strings, so the compiler accepts a swap.
std::string PlayerFile(const char* name, const char* club, const char* country, const char* model,
                       const char* compass, int credits, int editLock, const std::string& progress) {
  // The first line of a section file is never read.
  std::string s = "\n=player=\n";
  // The explicit std::string makes the first plus a string addition; two char pointers cannot be
  // added.
  s += std::string("name=") + name + "\n";
  s += std::string("club=") + club + "\n";
  s += std::string("country=") + country + "\n";
  s += std::string("model=") + model + "\n";
  s += "skin=default\n";
  s += std::string("compass=") + compass + "\n";
  s += "compasstype=Baseplate\n";
  s += "credits=" + std::to_string(credits) + "\n";
  s += "editlock=" + std::to_string(editLock) + "\n";
  // The progress text is appended unchanged, so it must bring its own section header and line
  // ends, as the =Intro= block does. An empty one leaves just the player section.
  return s + progress;
}

}  // namespace

// Gives up at the first file that cannot be written and deletes none of those already there.
bool WritePlayerFiles(const std::string& outDir) {
  // Three lines per runner and no comment lines, so the line count is three times the runners.
  std::string names;
  // The forty entries give 120 lines, in the order name, country, club.
  for (const Opponent& o : kOpponents) names += std::string(o.name) + "\n" + o.country + "\n" + o.club + "\n";
  if (!WriteText(outDir + "/misc/names.txt", names)) return false;

  // Tamsel is the options record's default player.
  const std::string players = outDir + "/players/";
  // A fresh profile: no credits, edit lock off and no progress sections.
  if (!WriteText(players + "Tamsel.txt", PlayerFile("Tamsel", "Ravelmoor OK", "Sweden", "male1", "Right", 0, 0, "")))
    return false;
  // A read-only profile with some progress.
  if (!WriteText(players + "Locked.txt",
                 PlayerFile("Coach Brannock", "Ravelmoor OK", "Ireland", "male1", "Left", 1200, 1,
                            "=Intro=\nday1Course01=850\nday1=850\n")))
    return false;
  // The hidden profile, listed once a player has 1500 credits.
  return WriteText(players + "monkey.txt",
                   PlayerFile("Quorrin", "Moorland Wanderers", "Ireland", "quorrin1", "none", 0, 0, ""));
}

}  // namespace mkdata
