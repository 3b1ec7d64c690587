// Checks of what a card looks like: on the card window, and in the registry.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace vnrtest {

// Line id -> text of a card with every value empty.
const std::map<int, std::string>& BlankFace();

// A card with all 24 values set, and the lines it shows.
const std::map<std::string, std::string>& EveryValue();
const std::map<int, std::string>& EveryValueFace();

// Every line of the card window is as in the base face, except the lines given.
void ExpectFace(const nlohmann::json& window, const std::map<int, std::string>& changed = {},
                const std::map<int, std::string>& base = BlankFace());

class Device;

// The 23 values written as empty text into a new or reset card.
extern const std::vector<std::string> kBlankCardValues;

// Each blank card value but those excepted is present as 1024 zero bytes of REG_SZ.
void ExpectBlankValues(const Device& device, const std::string& strPath,
                       const std::set<std::string>& except = {});

}  // namespace vnrtest
