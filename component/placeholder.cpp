// Keeps the component's object library non-empty until its sources land.
