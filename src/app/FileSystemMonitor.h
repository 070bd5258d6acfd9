#pragma once

// Being written.
