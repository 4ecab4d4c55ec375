#pragma once

#include "mci/DoorBackend.h"

#include <vector>

// Records every action that reaches the drive, and answers with a chosen code.
class RecordingBackend : public mci::DoorBackend
{
public:
    std::uint32_t moveDoor(mci::DoorAction action) override
    {
        actions.push_back(action);
        return answer;
    }

    std::vector<mci::DoorAction> actions;
    std::uint32_t answer = 0;
};
