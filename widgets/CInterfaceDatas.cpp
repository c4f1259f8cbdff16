#include "widgets/CInterfaceDatas.h"

CInterfaceDatas::~CInterfaceDatas() = default;

void CInterfaceDatas::set(GModelItemDelegate* delegate) { m_delegate = delegate; }
