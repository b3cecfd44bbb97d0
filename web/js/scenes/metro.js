'use strict';
// Away scene "metro": the place is not built yet. Until it is, the script only
// makes sure the scene registry exists, so the director finds no trip here.
LU.SCENES = LU.SCENES || {};
