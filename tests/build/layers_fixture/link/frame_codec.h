// A file of link/ that breaks its layer, so the layer check is seen to fail.
#pragma once

#include <QObject>
