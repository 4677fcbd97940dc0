// Every control adapter the main window is built from. UI thread only.
#pragma once

#include "widgets/button.h"
#include "widgets/check_box.h"
#include "widgets/colors.h"
#include "widgets/default_button.h"
#include "widgets/edit.h"
#include "widgets/gradient.h"
#include "widgets/group_box.h"
#include "widgets/label.h"
#include "widgets/num_spin.h"
#include "widgets/panel.h"
#include "widgets/radio_group.h"
#include "widgets/timer.h"
#include "widgets/track_bar.h"
#include "widgets/window_placement.h"
