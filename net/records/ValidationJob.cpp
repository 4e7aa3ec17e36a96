/*
 * Registers the job's type and factory and returns a job to its empty state.
 */
#include "net/records/ValidationJob.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(ValidationJob, "Ro3.ValidationJob", Object);
RO3_REGISTER_FACTORY(ValidationJob);

// The constructor calls this too, and there this version runs even when a derived class overrides
// it.
void ValidationJob::Clear()
{
    mNick.clear();
    mRaceDataText = String();
    mFinalTime = 0;
    mExtraA = 0;
    mExtraB = 0;
    mCredit = 0;
    mRankingPosition = 0;
}

} // namespace Ro3
