// The answer rule and the result line.
#include "answerrule.h"

#include <cstring>

bool ComposeResultLine(char* destination, int16_t firstWidth, int16_t secondWidth,
                       const char* firstText, const char* secondText) {
    // Widths are positive in every call; a negative one is taken as empty
    // rather than let it address memory before the line.
    const size_t first = firstWidth > 0 ? static_cast<size_t>(firstWidth) : 0;
    const size_t second = secondWidth > 0 ? static_cast<size_t>(secondWidth) : 0;
    const size_t total = first + second;
    if (total >= OutputLineSize)
        return false;
    // Built apart, because the second text may be the destination itself.
    char work[OutputLineSize];
    std::memset(work, ' ', OutputLineSize - 1);
    work[OutputLineSize - 1] = '\0';
    std::memcpy(work, firstText, strnlen(firstText, first));
    std::memcpy(work + first, secondText, strnlen(secondText, second));
    work[total] = '\0';
    std::memcpy(destination, work, total + 1);
    return true;
}

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

int ParseChoice(const char* answer) {
    const size_t length = std::strlen(answer);
    if (length == 0)
        return 1;
    if (length == 1 && IsDigit(answer[0]))
        return answer[0] - '0';
    if (length == 2 && IsDigit(answer[0]) && IsDigit(answer[1]))
        return (answer[0] - '0') * 10 + (answer[1] - '0');
    return -1;
}

const char* ChooseResultText(int choice, int16_t resultCount, const char* const* results) {
    if (choice == 9)
        return NoMatchText;
    if (choice >= 1 && choice <= resultCount)
        return results[choice - 1];
    return BadChoiceText;
}

const char* AnswerResultText(const char* answer, int16_t resultCount, const char* const* results) {
    const int choice = ParseChoice(answer);
    return choice < 0 ? answer : ChooseResultText(choice, resultCount, results);
}
