/*
 * Turns the timing difference of a hit into points through the rating name that Ratings gives it.
 */
#include "source/ConvertScore.h"

#include "source/Ratings.h"

Int ConvertScore::convertScore(Float noteDiff) {
    const std::string daRating = Ratings::CalculateRating(noteDiff, 166);
    if (daRating == "shit") return -300;
    if (daRating == "bad") return 0;
    if (daRating == "good") return 200;
    if (daRating == "sick") return 350;
    return 0;
}
