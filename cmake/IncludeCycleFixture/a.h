// Fixture of the include-cycle check: a -> b -> c -> a; d only uses a.
#pragma once
