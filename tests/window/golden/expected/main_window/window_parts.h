// Generated from root_properties.tsv by gen_root_properties.py. Do not edit.
#pragma once

#include "main_window/account_part.h"
#include "main_window/shell_part.h"
#include "main_window/updater_part.h"
#include "main_window/chats_part.h"
#include "main_window/messages_part.h"
#include "main_window/call_part.h"
