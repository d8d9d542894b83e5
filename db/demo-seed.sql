-- Sample master data and 2D-code layouts for a demo station.
INSERT INTO [BRYL].[dbo].[tb_master_data] ([master_id], [column_name], [cell_value], [row_id]) VALUES
  (3, 'Part Name', 'DEMO HOUSING 23', 1),
  (3, 'Part Number', 'DM-23-0001', 1),
  (3, 'Factory code', 'F1', 1),
  (3, 'Part Number Revision', 'A', 1),
  (3, 'FIPG Material Name', 'FIPG-X', 1),
  (3, 'FIPG Material Code', 'FX', 1),
  (3, 'Matrix Name', 'A-23', 1),
  (3, 'Part Name', 'DEMO COVER 27', 2),
  (3, 'Part Number', 'DM-27-0002', 2),
  (3, 'Factory code', 'F2', 2),
  (3, 'Part Number Revision', 'B', 2),
  (3, 'FIPG Material Name', 'FIPG-Y', 2),
  (3, 'FIPG Material Code', 'FY', 2),
  (3, 'Matrix Name', 'B-27', 2),
  (7, 'FY', 'FY26', 1),
  (7, 'First Date', '2026-04-01', 1),
  (7, 'Last Date', '2027-03-31', 1),
  (7, 'FY', 'FY27', 2),
  (7, 'First Date', '2027-04-01', 2),
  (7, 'Last Date', '2028-03-31', 2),
  (5, 'PSA Supplier', 'Demo Adhesives', 1),
  (5, 'PSA Supplier Code', 'DA', 1),
  (5, 'PSA Supplier', 'Sample Tapes', 2),
  (5, 'PSA Supplier Code', 'ST', 2);

INSERT INTO [BRYL].[dbo].[tb_barcode_matrix]
  ([matrix_name], [matrix_columns], [matrix_columns_input], [matrix_columns_input_type]) VALUES
  ('Matrix 23', '{"Part Number","Factory Code","Fiscal WW of FVMI",":RUNNING_NUMBER:"}',
   '{"Part Name","Batch Number","Fiscal WW of FVMI Date","PSA Supplier","Operate By"}',
   '{"dropdown","input","calendar","dropdown","input"}'),
  ('Matrix 27', '{"Part Number","Factory Code","Part Number Revision","Fiscal WW of FVMI",":RUNNING_NUMBER:"}',
   '{"Part Name","Batch Number","Fiscal WW of FVMI Date","Operate By"}',
   '{"dropdown","input","calendar","input"}');
