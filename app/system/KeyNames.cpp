/*
 * Maps engine key codes to the name part of string-table keys by a linear search through a
 * constant table. The codes that a caller turns into text in another way, F1 to F12 and the
 * printable character, are left out and give null.
 */
#include "app/system/KeyNames.h"

namespace Ro3 {

namespace {

struct KeyName {
    int32_t key;
    const char* name;
};

// The search compares codes, so the order is free and gaps such as 22 and 23 do no harm. Changing
// a name also changes the string-table key built from it.
constexpr KeyName kKeyNames[] = {
    {39, "space"},        {12, "right"},       {13, "up"},         {14, "left"},         {15, "down"},
    {16, "esc"},          {17, "return"},      {18, "tab"},        {19, "mouse_left"},   {20, "mouse_middle"},
    {21, "mouse_right"},  {24, "control_left"}, {25, "control_right"}, {26, "home"},     {27, "end"},
    {28, "page_up"},      {29, "page_down"},   {30, "insert"},     {31, "delete"},       {32, "backspace"},
    {33, "shift_left"},   {34, "shift_right"}, {35, "alt_left"},   {36, "alt_right"},    {37, "win_left"},
    {38, "win_right"},    {41, "num_lock"},    {42, "num_0"},      {43, "num_1"},        {44, "num_2"},
    {45, "num_3"},        {46, "num_4"},       {47, "num_5"},      {48, "num_6"},        {49, "num_7"},
    {50, "num_8"},        {51, "num_9"},       {52, "num_div"},    {53, "num_mul"},      {54, "num_plus"},
    {55, "num_minus"},    {56, "num_enter"},   {57, "num_comma"},  {40, "caps_lock"},
};

} // namespace

const char* FindKeyName(int32_t key)
{
    for (const KeyName& entry : kKeyNames) {
        if (entry.key == key)
            return entry.name;
    }
    return nullptr;
}

} // namespace Ro3
